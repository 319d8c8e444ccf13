// Application selection: the candidate list, the PSE directory walk, the list of AIDs and final selection.
#pragma once
#include "nalvo/emv_param.h"
#include "tarvix/types.h"

struct AppCandidate {
    u8 ucPriority;  // 1..15, 16 when 87 is absent or its low bits are 0
    u8 ConfirmationFlag;
    u8 ucAID[16];
    u8 ucAIDLen;
    u8 ucDisplayName[16];
    u8 ucIcti;
    u8 ucKernelId[8];
    u8 ucKernelIdLen;
    u8 ucIndex;     // position in the list
    u8 ucAppIndex;  // terminal application record that matched
};

struct DirStackEntry {
    u8 aucRest[300];  // rest of the interrupted record
    u16 usRestLen;
    u8 ucNextRecord;
    u8 ucSfi;
    u8 aucDdf[16];  // the DDF entered from here, to refuse loops
    u8 ucDdfLen;
};

struct AppBlockSlot {
    u8 aucLabel[16 + 2];  // label, CR LF
    u8 ucLen;
};

inline constexpr u8 kCandidatesMax = 32;
inline constexpr u8 kDirLevelsMax = 5;
inline constexpr u8 kBlockedMax = 10;

extern AppCandidate _gtAppCandidateList[kCandidatesMax];
extern u8 _gucAppCandidateListNum;
extern DirStackEntry gDirStack[kDirLevelsMax];
extern u8 glStackNum;
extern AppBlockSlot g_AppBlock[kBlockedMax];
extern u8 gAppBlockNum;
extern u8 gAppBlockFlag;
extern u8 _gucSelectApp;
extern u8 _gucLanguageSelected;

namespace sel {
// Results of the directory walk.
inline constexpr u8 kDirDone = 0;
inline constexpr u8 kDirEntered = 1;
inline constexpr u8 kDirAbandon = 224;
inline constexpr u8 kDirNotRecord = 255;
// The "please try again" hint (GBK).
extern const char kTryAgain[];
// Fills priority, confirmation, label or preferred name, 9F11 and 9F2A from the dictionary.
void prepareEntry(AppCandidate* entry, const u8* aid, u8 aidLen);
// AddCandidateList with the terminal record of index knownIndex already in hand (null: none).
s32 addCandidate(const AppCandidate* entry, const EmvAppListRec* known, s32 knownIndex);
// Shows a hint through slot 11.
void showHint(const char* text);
// Resets the candidate list, the directory stack and the blocked list.
void reset();
}  // namespace sel

extern "C" {
s32 AppSelect(void);
s32 SelectListAID(void);
u8 AnalysePSEDir(const u8* pucRecord, u32 uiLen, u8* pucAppsFound, u8* pucRecordNo);
s32 AddCandidateList(const AppCandidate* ptEntry);
s32 FinalSelect(void);
s32 AppMoveToTerminal(u8 ucCandidate);
void DeleteFromtSortAppList(u8 ucCandidate);
u8 IsExistEcSupportIndicator(void);
int Compare(const void* a, const void* b);
}
