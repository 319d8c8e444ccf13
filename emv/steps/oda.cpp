// Offline data authentication: method choice, the certificate chain CA -> issuer -> ICC, signed static
// and dynamic data, and the CDA signature of a GENERATE AC. Every length inside a recovered
// certificate is checked against the recovered data before it is used.
#include "steps/oda.h"

#include <cstring>
#include <initializer_list>

#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "steps/static_data.h"

// Zero key bits mean no key was recovered. GetIccPK fills it after the whole chain has passed, and
// dda, offlineCombineDSV and the PIN encipherment rely on it.
EmvRsaPublicKey _gtIccPublicKey;
EmvRsaPublicKey _gtIccPinKey;
u8 _gucCombineHaveRun;

namespace {
constexpr u8 kFmtIssuer = 0x02, kFmtStatic = 0x03, kFmtIcc = 0x04, kFmtDynamic = 0x05;
constexpr u8 kHeader = 0x6A, kTrailer = 0xBC, kSha1 = 0x01;
constexpr std::size_t kHashLen = 20;
// Header and trailer of one byte each around the 20-byte hash: 1 + 20 + 1.
constexpr std::size_t kMinRecovered = 22;
// Bytes that are not key: 15 before the issuer modulus or 21 before the ICC modulus, plus 21 for
// hash and trailer.
constexpr std::size_t kIssuerFixed = 36, kIccFixed = 42;
constexpr std::size_t kModMax = sizeof(EmvRsaPublicKey{}.aucModulus);
constexpr u8 kAipSda = 0x40, kAipDda = 0x20, kAipCda = 0x01;
constexpr u8 kCapSda = 0x80, kCapDda = 0x40, kCapCda = 0x08;
constexpr u8 kKernelPayPass = 2;
constexpr std::size_t kRidLen = 5;

// Result codes of RsaSignVeri.
constexpr u8 kLenMismatch = 255, kBadHeader = 254, kShort = 17, kBadFormat = 38, kHashAlgo = 36, kIdMismatch = 50,
             kBadDate = 57, kExpired = 51, kKeyTooLong = 37, kHashMismatch = 18, kBadTrailer = 19;
// Codes of GetIccPK / SDA.
constexpr u8 kNoIndex = 1, kNoCapk = 21, kMissing = 2, kBadExp = 3, kBadCapkExp = 4, kIssuerCertLen = 5, kTagList = 34,
             kRevoked = oda::kRevoked;

// Hash input gathered in one area and hashed in one call. Its 4096 bytes hold the largest input
// (transaction data: PDOL, both CDOLs and a GENERATE AC answer); one that would not fit spoils the digest.
struct Sha {
    // One area serves all Sha objects, so a digest has to be finished before the next one starts
    // to add.
    static inline u8 buf[4096];
    std::size_t n = 0;
    bool overflow = false;
    void add(const u8* p, std::size_t len) {
        // Compares with the room left instead of adding n and len, which could wrap. Once set,
        // overflow stays set even if later, smaller parts fit.
        if (len > sizeof buf - n) {
            overflow = true;
            return;
        }
        if (len > 0) std::memcpy(buf + n, p, len);
        n += len;
    }
    void done(u8* out) {
        EmvHash(buf, static_cast<u32>(n), out);
        if (overflow) out[0] ^= 0xFF;
    }
};

const u8* val(u8 row) { return dict::value(row); }
std::size_t len(u8 row) { return dict::present(row) ? static_cast<std::size_t>(_gtDataDict[row].len) : 0; }

bool aip(u8 bit) { return dict::present(AIP_82) && (val(AIP_82)[0] & bit) != 0; }
bool cap(u8 bit) { return (_gtEmvTermParam.ucTermCapa[2] & bit) != 0; }
bool bothCda() { return aip(kAipCda) && cap(kCapCda); }

u32 expValue(const u8* e, std::size_t n) {
    u32 v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | e[i];
    return v;
}
bool expLenOk(std::size_t n) { return n == 1 || n == 3; }

// A key record from modulus and exponent bytes; false when they do not fit.
bool makeKey(EmvRsaPublicKey* k, const u8* mod, std::size_t modLen, const u8* exp, std::size_t expLen) {
    // The upper bounds protect the fixed arrays of the record; the exponent is then placed at the
    // right end, so 03 is stored as 00 00 03.
    if (modLen == 0 || modLen > kModMax || expLen == 0 || expLen > 3) return false;
    std::memset(k, 0, sizeof *k);
    k->usKeyBits = static_cast<u16>(modLen * 8);
    std::memcpy(k->aucModulus, mod, modLen);
    std::memcpy(k->aucExponent + 3 - expLen, exp, expLen);
    return true;
}
std::size_t keyLen(const EmvRsaPublicKey& k) { return k.usKeyBits / 8; }

// Digits of a BCD value with trailing F removed.
std::size_t digitsOf(const u8* v, std::size_t n, char* out) {
    // Writes two digits a byte, so out needs 2 * n places: 47 61 73 FF gives 8 nibbles and 6
    // digits once the trailing F are gone.
    std::size_t d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[d++] = static_cast<char>(v[i] >> 4);
        out[d++] = static_cast<char>(v[i] & 0x0F);
    }
    while (d > 0 && out[d - 1] == 0x0F) --d;
    return d;
}

bool idMatches(u8 format, const u8* id, std::size_t idLen) {
    char c[20], p[20];
    const std::size_t n = digitsOf(id, idLen, c);
    const std::size_t m = digitsOf(val(PAN_5A), len(PAN_5A) > 10 ? 10 : len(PAN_5A), p);
    // An identifier of nothing but F has no digits and would match every PAN, so it is refused.
    if (n == 0) return false;
    // The issuer identifier is the PAN's leading digits; the ICC certificate carries the whole PAN.
    if (format == kFmtIcc && n != m) return false;
    return n <= m && std::memcmp(c, p, n) == 0;
}

// MMYY against the month of the transaction date.
u8 dateCheck(const u8* mmyy) {
    const u8 mm = mmyy[0], yy = mmyy[1];
    if ((mm >> 4) > 9 || (mm & 0x0F) > 9 || (yy >> 4) > 9 || (yy & 0x0F) > 9) return kBadDate;
    const int m = (mm >> 4) * 10 + (mm & 0x0F);
    if (m < 1 || m > 12) return kBadDate;
    // Two-digit years below 50 belong to 2000: 49 is 2049 and 50 is 1950.
    auto year = [](u8 b) {
        const int y = (b >> 4) * 10 + (b & 0x0F);
        return y < 50 ? 2000 + y : 1900 + y;
    };
    const u8* t = _gtEmvTransParam.ucTransDate;
    const int tm = (t[1] >> 4) * 10 + (t[1] & 0x0F);
    // Counted in months, so a certificate lasts through its whole month: 12/25 is 24312, the same
    // as December 2025, and January 2026 at 24313 makes it expired.
    const int cert = year(yy) * 12 + m, now = year(t[0]) * 12 + tm;
    return cert < now ? kExpired : 0;
}

// The recovered key of a certificate: leftmost part, then the remainder. 0, or a failure.
u8 recoverKey(const u8* rec, std::size_t certLen, std::size_t fixed, std::size_t at, u8 keyLenByte, const u8* rem,
              std::size_t remLen, const u8* exp, std::size_t expLen, EmvRsaPublicKey* out) {
    // RsaSignVeri has already refused a certificate shorter than fixed, so this cannot wrap. A
    // 128-byte issuer certificate leaves 92 places.
    const std::size_t room = certLen - fixed;
    u8 mod[kModMax];
    std::size_t n = keyLenByte;
    if (n <= room) {
        std::memcpy(mod, rec + at, n);
    } else {
        // The remainder must bring exactly what is missing: a 128-byte key with 92 bytes in the
        // certificate needs 36 more.
        if (n - room != remLen || n > kModMax) return kIssuerCertLen;
        std::memcpy(mod, rec + at, room);
        std::memcpy(mod + room, rem, remLen);
    }
    return makeKey(out, mod, n, exp, expLen) ? 0 : kBadExp;
}

bool loadCapk(EmvCapkRec* capk) {
    // The CA key is looked up by the first 5 bytes of the AID, so a shorter one has nothing to
    // look up.
    if (_gtEmvAppListSelected.ucAIDLen < kRidLen) return false;
    return _gtEmvCallback.EmvCbLoadCapkByRIDCAPKIndex(_gtEmvAppListSelected.ucAID, val(CAPK_INDEX_ICC_8F)[0], capk) ==
           0;
}

bool capkKey(const EmvCapkRec& c, EmvRsaPublicKey* k) {
    return makeKey(k, c.ucModul, c.ucModulLen, c.ucExponent, c.ucExponentLen);
}

bool tagListOnlyAip() {
    // An absent or empty list passes. EMV allows no tag but the AIP here, so other content rules
    // out static authentication.
    const std::size_t n = len(SDA_TAG_LIST_9F4A);
    for (std::size_t i = 0; i < n; ++i) {
        if (val(SDA_TAG_LIST_9F4A)[i] != 0x82) return false;
    }
    return true;
}

void missing() {
    if (_gtEmvTransParam.ucTransKernalType != kKernelPayPass) emv::setTvr(emv::TVR_ICC_DATA_MISSING);
}

// Shared by all signature checks: the next RsaSignVeri overwrites it, so the fields of one
// certificate are used up before another is opened.
u8 gRecovered[kModMax];
u32 gRecoveredLen;

// Issuer key from 90, 92, 9F32 under the CA key; revocation checked.
u8 issuerKey(const EmvCapkRec& capk, EmvRsaPublicKey* issuer) {
    EmvRsaPublicKey ca;
    if (!capkKey(capk, &ca)) return kBadCapkExp;
    const u8 r =
        RsaSignVeri(kFmtIssuer, static_cast<u32>(len(ISSUER_PK_CERT_90)), val(ISSUER_PK_CERT_90), &gRecoveredLen,
                    gRecovered, &ca, static_cast<u32>(len(ISSUER_PK_REM_92)), val(ISSUER_PK_REM_92),
                    static_cast<u32>(len(ISSUER_PK_EXP_9F32)), val(ISSUER_PK_EXP_9F32), 0);
    if (r != 0) return r;
    // Offset 8 is the certificate serial number. The callback's 0 means the number was found in
    // the revocation list.
    if (_gtEmvCallback.EmvCbLoadRevocList(_gtEmvAppListSelected.ucAID, capk.ucIndex, gRecovered + 8) == 0)
        return kRevoked;
    const u8 k = recoverKey(gRecovered, gRecoveredLen, kIssuerFixed, 15, gRecovered[13], val(ISSUER_PK_REM_92),
                            len(ISSUER_PK_REM_92), val(ISSUER_PK_EXP_9F32), len(ISSUER_PK_EXP_9F32), issuer);
    if (k != 0) return k;
    // The issuer modulus may not be longer than the CA modulus that signed it.
    return keyLen(*issuer) > len(ISSUER_PK_CERT_90) ? kIssuerCertLen : 0;
}

// A key the issuer's key certifies (the ICC's, or its PIN encipherment key): the rows of its
// certificate, remainder and exponent, and the flag the signature check takes for it.
u8 iccCertKey(const EmvCapkRec& capk, u8 certRow, u8 remRow, u8 expRow, u8 keyFlag, EmvRsaPublicKey* out) {
    // An RSA signature is as long as the modulus that made it, which the certificate must match
    // here for the CA key and below for the issuer key.
    if (len(ISSUER_PK_CERT_90) != capk.ucModulLen) return kIssuerCertLen;
    EmvRsaPublicKey issuer;
    const u8 k = issuerKey(capk, &issuer);
    if (k != 0) return k;
    if (len(certRow) != keyLen(issuer)) return kBadExp;
    const u8 r =
        RsaSignVeri(kFmtIcc, static_cast<u32>(len(certRow)), val(certRow), &gRecoveredLen, gRecovered, &issuer,
                    static_cast<u32>(len(remRow)), val(remRow), static_cast<u32>(len(expRow)), val(expRow), keyFlag);
    if (r != 0) return r;
    return recoverKey(gRecovered, gRecoveredLen, kIccFixed, 21, gRecovered[19], val(remRow), len(remRow), val(expRow),
                      len(expRow), out);
}

void giveKey(const EmvRsaPublicKey& key, u16* pusKeyLen, u8* pucModulus) {
    if (pusKeyLen != nullptr) *pusKeyLen = key.usKeyBits;
    if (pucModulus != nullptr) std::memcpy(pucModulus, key.aucModulus, keyLen(key));
}

u8 sda() {
    if (emv::testTsi(emv::TSI_ODA_PERFORMED)) return oda::kAlreadyPerformed;
    if (!tagListOnlyAip()) return kTagList;
    if (!dict::present(CAPK_INDEX_ICC_8F)) {
        missing();
        return 1;
    }
    EmvCapkRec capk;
    if (!loadCapk(&capk)) return 2;
    dict::store(CAPK_INDEX_TERM_9F22, &capk.ucIndex, 1);
    const u8 c = CheckStaticData(capk.ucExponentLen, capk.ucExponent);
    if (c != 0) return c;
    if (_gucCardIsSupportSM != 0) return SMSignVeri(0x13);
    if (len(ISSUER_PK_CERT_90) != capk.ucModulLen) return 4;
    EmvRsaPublicKey issuer;
    const u8 k = issuerKey(capk, &issuer);
    if (k != 0) return k;
    if (len(SSAD_93) != keyLen(issuer)) return kLenMismatch;
    const u8 r = RsaSignVeri(kFmtStatic, static_cast<u32>(len(SSAD_93)), val(SSAD_93), &gRecoveredLen, gRecovered,
                             &issuer, 0, nullptr, 0, nullptr, 0);
    if (r != 0) return r;
    // Bytes 3 and 4 follow header, format and hash algorithm and hold the data authentication
    // code.
    dict::store(DAC_9F45, gRecovered + 3, 2);
    return 0;
}

// The signed dynamic application data (9F4B) recovered under the ICC key, and the bounds of the ICC
// dynamic data inside it: what DDA and CDA both stand on.
u8 recoverDynamic(const u8** dd, std::size_t* ddLen) {
    if (len(SDAD_9F4B) != keyLen(_gtIccPublicKey)) return 3;
    const u8 r = RsaSignVeri(kFmtDynamic, static_cast<u32>(len(SDAD_9F4B)), val(SDAD_9F4B), &gRecoveredLen, gRecovered,
                             &_gtIccPublicKey, 0, nullptr, 0, nullptr, 0);
    if (r != 0) return r;
    return oda::dynamicData(gRecovered, gRecoveredLen, dd, ddLen) ? 0 : oda::kDynamicData;
}

u8 dda() {
    u16 bits = 0;
    u8 mod[kModMax];
    const u8 k = GetIccPK(&bits, mod);
    if (k != 0) return k;
    if (!dict::present(DDOL_9F49)) {
        // The first byte of the terminal's default DDOL is its length; it is stored as if the card
        // had sent it, so the build and the hash below use the same row.
        const u8 n = _gtEmvAppListSelected.ucDdol[0];
        if (n == 0 || !dict::store(DDOL_9F49, _gtEmvAppListSelected.ucDdol + 1, n)) return oda::kNoDdol;
    }
    const u8 b = buildDOL(0x9F49);
    if (b != 0) return b;
    // The command is sent from a copy, while the row keeps the built data because RsaSignVeri
    // hashes it when it checks the answer.
    u8 ddol[256];
    const std::size_t ddolLen = len(DDOL_9F49);
    std::memcpy(ddol, val(DDOL_9F49), ddolLen);
    if (EMVInternalAuthenticate(ddol, static_cast<u32>(ddolLen), nullptr, nullptr, nullptr) != 0) return 0xFF;
    const u8* dd = nullptr;
    std::size_t ddLen = 0;
    const u8 r = recoverDynamic(&dd, &ddLen);
    if (r != 0) return r;
    if (!oda::dynamicNumber(dd, ddLen)) return oda::kDynamicData;
    // dd[0] is the length of the ICC dynamic number and its bytes follow. It is stored once the
    // signature and bounds hold.
    dict::store(ICC_DYN_NUM_9F4C, dd + 1, dd[0]);
    return 0;
}
}  // namespace

namespace oda {
bool dynamicData(const u8* rec, std::size_t recLen, const u8** dd, std::size_t* ddLen) {
    // Needs at least 22 recovered bytes, which RsaSignVeri ensures. With 128 bytes the hash starts
    // at 107, so data from offset 4 may take up to 103.
    const std::size_t n = rec[3];
    if (n == 0 || 4 + n > recLen - kHashLen - 1) return false;
    *dd = rec + 4;
    *ddLen = n;
    return true;
}

bool dynamicNumber(const u8* dd, std::size_t ddLen) {
    // EMV gives the number 2 to 8 bytes. Reading dd[0] needs a non-empty area, as dynamicData
    // leaves it.
    const std::size_t n = dd[0];
    return n >= 2 && n <= 8 && n + 1 <= ddLen;
}

void resetIccKey() {
    std::memset(&_gtIccPublicKey, 0, sizeof _gtIccPublicKey);
    std::memset(&_gtIccPinKey, 0, sizeof _gtIccPinKey);
}
}  // namespace oda

extern "C" {
u8 SMSignVeri(u8 ucFormat) {
    // SM2 over SM3 is not part of this kernel: every SM certificate fails, visibly.
    sdkPrintfDebug("SM not supported (format %02X)\n", ucFormat);
    return oda::kSmUnsupported;
}

u8 RsaSignVeri(u8 ucFormat, u32 uiCertLen, const u8* pucCert, u32* puiOutLen, u8* pucOut, const EmvRsaPublicKey* ptKey,
               u32 uiRemLen, const u8* pucRem, u32 uiExpLen, const u8* pucExp, u8 ucFlag) {
    if (ucFormat < kFmtIssuer || ucFormat > kFmtDynamic) return kBadFormat;
    if (ptKey == nullptr || pucCert == nullptr || uiCertLen != keyLen(*ptKey) || uiCertLen > kModMax)
        return kLenMismatch;
    u8* rec = pucOut;
    u32 n = 0;
    if (sdkEmvRSAPublicKeyDecrypt(rec, &n, pucCert, uiCertLen, ptKey) != 0 || n != uiCertLen) return kBadHeader;
    *puiOutLen = n;
    if (rec[0] != kHeader || (n > 1 && rec[1] != ucFormat)) return kBadHeader;
    if (n < kMinRecovered) return kShort;
    if (rec[n - 1] != kTrailer) return kBadTrailer;
    // For 128 bytes the hash sits at 107 to 126 and the trailer at 127; the digest takes bytes 1
    // to 106, without the header.
    const std::size_t hashAt = n - kHashLen - 1;
    Sha sha;
    sha.add(rec + 1, hashAt - 1);
    if (ucFormat == kFmtIssuer || ucFormat == kFmtIcc) {
        const bool issuer = ucFormat == kFmtIssuer;
        const std::size_t fixed = issuer ? kIssuerFixed : kIccFixed;
        if (n < fixed) return kShort;
        if (!idMatches(ucFormat, rec + 2, issuer ? 4 : 10)) return kIdMismatch;
        const u8 d = dateCheck(rec + (issuer ? 6 : 12));
        if (d != 0) return d;
        if (rec[issuer ? 11 : 17] != kSha1) return kHashAlgo;
        const u8 keyBytes = rec[issuer ? 13 : 19];
        // The key does not fit in the certificate and its remainder is absent, which counts as
        // missing card data and not just as a failed signature.
        if ((uiRemLen == 0 || pucRem == nullptr) && keyBytes > n - fixed) {
            missing();
            return kKeyTooLong;
        }
        // The order is part of the signature: recovered bytes, remainder, exponent, then static
        // data. The signer hashed them in this order, so a change makes valid certificates fail.
        if (pucRem != nullptr) sha.add(pucRem, uiRemLen);
        if (pucExp != nullptr) sha.add(pucExp, uiExpLen);
    } else {
        if (rec[2] != kSha1) return kHashAlgo;
        if (ucFormat == kFmtDynamic) {
            // With CDA the signed terminal data is the unpredictable number alone; with DDA it is
            // the whole DDOL data that INTERNAL AUTHENTICATE sent.
            if (bothCda()) {
                sha.add(val(UN_9F37), len(UN_9F37));
            } else {
                sha.add(val(DDOL_9F49), len(DDOL_9F49));
            }
        }
    }
    // Static data and the ICC certificate cover the records read for authentication; the PIN key
    // certificate does not, and its caller passes 1 to leave them out.
    if ((ucFormat == kFmtStatic || ucFormat == kFmtIcc) && ucFlag != 1) {
        if (!oda::staticDataUsable()) {
            sdkPrintfDebug("static data not authenticable\n");
            return kHashMismatch;
        }
        sha.add(_gtStaticData.bData, _gtStaticData.nLen);
    }
    u8 digest[kHashLen];
    sha.done(digest);
    return std::memcmp(digest, rec + hashAt, kHashLen) == 0 ? 0 : kHashMismatch;
}

// Checks that the SDA data is there and both exponents are 3 or 65537 before the costly RSA work.
// The SM case looks at presence alone.
u8 CheckStaticData(u8 ucCapkExpLen, const u8* pucCapkExp) {
    if (_gucCardIsSupportSM != 0) {
        return dict::present(ISSUER_PK_CERT_90) && dict::present(SSAD_93) && dict::present(CAPK_INDEX_ICC_8F) ? 0 : 5;
    }
    if (!dict::present(ISSUER_PK_CERT_90) || !dict::present(SSAD_93) || !dict::present(ISSUER_PK_EXP_9F32)) {
        missing();
        return 1;
    }
    const std::size_t el = len(ISSUER_PK_EXP_9F32);
    const u32 e = expValue(val(ISSUER_PK_EXP_9F32), el);
    if (!expLenOk(el) || (e != 3 && e != 65537)) return 2;
    if (!expLenOk(ucCapkExpLen) || pucCapkExp == nullptr) return 3;
    const u32 ce = expValue(pucCapkExp, ucCapkExpLen);
    return ce == 3 || ce == 65537 ? 0 : 4;
}

u8 GetIccPK(u16* pusKeyLen, u8* pucModulus) {
    if (!dict::present(CAPK_INDEX_ICC_8F)) {
        missing();
        return kNoIndex;
    }
    EmvCapkRec capk;
    if (!loadCapk(&capk)) return kNoCapk;
    dict::store(CAPK_INDEX_TERM_9F22, &capk.ucIndex, 1);
    if (_gucCardIsSupportSM != 0) return SMSignVeri(0x14);
    if (!dict::present(ISSUER_PK_EXP_9F32) || !dict::present(ISSUER_PK_CERT_90) || !dict::present(ICC_PK_CERT_9F46) ||
        !dict::present(ICC_PK_EXP_9F47)) {
        missing();
        return kMissing;
    }
    for (u8 row : {ISSUER_PK_EXP_9F32, ICC_PK_EXP_9F47}) {
        const u32 e = expValue(val(row), len(row));
        if (!expLenOk(len(row)) || (e != 2 && e != 3 && e != 65537)) return kBadExp;
    }
    const u32 ce = expValue(capk.ucExponent, capk.ucExponentLen);
    if (!expLenOk(capk.ucExponentLen) || (ce != 3 && ce != 65537)) return kBadCapkExp;
    EmvRsaPublicKey icc;
    const u8 k = iccCertKey(capk, ICC_PK_CERT_9F46, ICC_PK_REM_9F48, ICC_PK_EXP_9F47, 0, &icc);
    if (k != 0) return k;
    if (!tagListOnlyAip()) return kTagList;
    // Published after the last check, so a failure on the way leaves the global key as it was.
    _gtIccPublicKey = icc;
    giveKey(icc, pusKeyLen, pucModulus);
    return 0;
}

u8 GetIccPINPK(u16* pusKeyLen, u8* pucModulus) {
    EmvCapkRec capk;
    if (!dict::present(CAPK_INDEX_ICC_8F) || !loadCapk(&capk)) return kNoCapk;
    if (!dict::present(ICC_PIN_PK_CERT_9F2D) || !dict::present(ICC_PIN_PK_EXP_9F2E)) return kMissing;
    EmvRsaPublicKey pin;
    const u8 k = iccCertKey(capk, ICC_PIN_PK_CERT_9F2D, ICC_PIN_PK_REM_9F2F, ICC_PIN_PK_EXP_9F2E, 1, &pin);
    if (k != 0) return k;
    _gtIccPinKey = pin;
    giveKey(pin, pusKeyLen, pucModulus);
    return 0;
}

s32 _OfflineDataAuth(void) {
    // The methods are tried from strongest to weakest and the first that card and terminal share
    // is used. For CDA this step recovers the key and no more; the signature arrives with GENERATE
    // AC and is checked by offlineCombineDSV.
    if (aip(kAipCda) && cap(kCapCda)) {
        const u8 r = emv::testTsi(emv::TSI_ODA_PERFORMED) ? oda::kAlreadyPerformed : GetIccPK(nullptr, nullptr);
        sdkPrintfDebug("GetIccPK=%u\n", r);
        if (r != 0) {
            emv::setTvr(emv::TVR_CDA_FAILED);
            emv::setTsi(emv::TSI_ODA_PERFORMED);
        }
        return 0;
    }
    if (aip(kAipDda) && cap(kCapDda)) {
        const u8 r = emv::testTsi(emv::TSI_ODA_PERFORMED) ? oda::kAlreadyPerformed : dda();
        sdkPrintfDebug("DDA=%u\n", r);
        // 0xFF is what dda gives when INTERNAL AUTHENTICATE fails, so the flow stops with -1 and
        // this branch leaves the TSI alone.
        if (r == 0xFF) {
            emv::setTvr(emv::TVR_DDA_FAILED);
            return -1;
        }
        if (r != 0) emv::setTvr(emv::TVR_DDA_FAILED);
        emv::setTsi(emv::TSI_ODA_PERFORMED);
        return 0;
    }
    if (aip(kAipSda) && cap(kCapSda)) {
        const u8 r = sda();
        sdkPrintfDebug("SDA=%u\n", r);
        if (r != 0) emv::setTvr(emv::TVR_SDA_FAILED);
        emv::setTsi(emv::TSI_ODA_PERFORMED);
        emv::setTvr(emv::TVR_SDA_SELECTED);
        return 0;
    }
    emv::setTvr(emv::TVR_ODA_NOT_PERFORMED);
    return 0;
}

u8 offlineCombineDSV(u8 ucGac, u8* pucCid) {
    if (emv::testTvr(emv::TVR_CDA_FAILED)) return 2;
    // Set ahead of the key check, so a CDA without an ICC key also counts as tried.
    _gucCombineHaveRun = 1;
    emv::setTsi(emv::TSI_ODA_PERFORMED);
    if (_gtIccPublicKey.usKeyBits == 0) return 1;
    const u8* dd = nullptr;
    std::size_t ddLen = 0;
    const u8 r = recoverDynamic(&dd, &ddLen);
    if (r != 0) return r;
    const std::size_t nLen = dd[0];
    // Number, CID, cryptogram and transaction data hash must all lie inside the dynamic data.
    if (!oda::dynamicNumber(dd, ddLen) || 1 + nLen + 1 + 8 + kHashLen > ddLen || ddLen > sizeof _gucICCDynamicData)
        return oda::kDynamicData;
    // Copied out of gRecovered. Layout: length byte, number, CID, 8-byte cryptogram, 20-byte hash;
    // an 8-byte number makes 1 + 8 + 1 + 8 + 20 = 38.
    std::memcpy(_gucICCDynamicData, dd, ddLen);
    _gucICCDynamicDataLen = static_cast<u8>(ddLen);
    const u8* p = _gucICCDynamicData + 1;
    dict::store(ICC_DYN_NUM_9F4C, p, nLen);
    p += nLen;
    const u8 signedCid = *p++;
    // The CID in the plain answer is not signed, so it has to equal the signed one; on a
    // difference the caller gets the signed value to choose between online and decline.
    if (!dict::present(CID_9F27) || signedCid != val(CID_9F27)[0]) {
        if (pucCid != nullptr) *pucCid = signedCid;
        return oda::kCidMismatch;
    }
    dict::store(AC_9F26, p, 8);
    p += 8;
    Sha sha;
    // These rows must still hold the data as it went to the card, in this order. CDOL2 joins for
    // the second GENERATE AC alone, and the answer is hashed without 9F4B, which cannot cover
    // itself.
    sha.add(val(PDOL_9F38), len(PDOL_9F38));
    sha.add(val(CDOL1_8C), len(CDOL1_8C));
    if (ucGac == 2) sha.add(val(CDOL2_8D), len(CDOL2_8D));
    sha.add(_gtGacRespDataNotSDAD_9F4B.bData, _gtGacRespDataNotSDAD_9F4B.nLen);
    u8 digest[kHashLen];
    sha.done(digest);
    return std::memcmp(digest, p, kHashLen) == 0 ? 0 : oda::kTransHash;
}
}
