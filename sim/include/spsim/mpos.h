// State of the virtual SP's MPOS card session and BLE pay module.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "spsim/sim.h"

namespace spsim {

// The card data the MPOS session hands out: the number and track 2 (set by the test command
// 7E 12), and the field 55 data made when the card found is processed.
struct MposCard {
    std::string cardNo = "6225881234567890";
    std::string track2 = "6225881234567890=49121010000012300000";
    Bytes field55;  // TLV of the ICC data; a fixed set when empty
};

struct MposState {
    bool searching = false;
    bool processed = false;
    bool padOpen = false;  // the session's PIN pad, closed by 65 02
    int padCloses = 0;
    std::uint8_t cardType = 0;
    Bytes tags;
    std::uint32_t amount = 0;
    Bytes dateTime;
    MposCard card;
    std::deque<std::uint8_t> forcedStatus;
};

struct BleState {
    bool open = false;
    bool requested = false;
    bool dfu = false;
    int cancels = 0, resets = 0;
    std::string name = "TARVIX-BLE";
    Bytes mac{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
    std::string cardNo = "6225881234567890";
    std::string expiry = "4912";
    Bytes cardInfo;  // filled when a pay request is made
    std::vector<Bytes> transmitted;
    std::deque<std::uint8_t> forcedStatus;
};

// 65 02 outside PIN entry: closes the PIN pad of the MPOS session.
void mposClosePad(Sim& sim);

}  // namespace spsim
