// Offline data authentication beyond the flow table: the CDA signature after GENERATE AC, static data
// the area cannot hold, SM certificates, and the RSA recovery checks one by one.
#include <gtest/gtest.h>

#include "emv_contact/contact_fixture.h"
#include "support/log_capture.h"

namespace emvtest {
namespace {

// Drives the kernel up to offline data authentication and looks at the return codes, the TVR (95)
// and the TSI (9B). The fixture's run inserts a card, stores the terminal application and CA key
// and performs the steps; firstGac then continues from the data dictionary and the ICC key which
// run left behind, so it must come second. A failed authentication does not stop the flow: the
// step still returns 0 and the failure is a TVR bit.
class Oda : public ContactFixture {
protected:
    // The card goes in first because the key chain stored by addCapk belongs to the card just
    // inserted.
    Steps run(const std::string& profile, const std::string& extra = "", simcards::KeyChainSpec spec = {}) {
        insert(profile, extra, spec);
        addApp("A0000000031010");
        addCapk(chain);
        return runToOda();
    }
    // GENERATE AC asking for an ARQC with CDA, then the signature check.
    u8 firstGac(u8* signedCid) {
        // Buildcdol1 leaves the data to send in the CDOL1 entry itself, so the copy below has to
        // follow it.
        EXPECT_EQ(Buildcdol1(), 0);
        u8 data[256];
        const u32 n = static_cast<u32>(_gtDataDict[CDOL1_8C].len);
        std::memcpy(data, _gtDataDict[CDOL1_8C].pContent, n);
        EXPECT_EQ(EMVGenerateAC(0x80, data, n, nullptr, nullptr, nullptr, 0), EMV_CMD_OK);
        return offlineCombineDSV(1, signedCid);
    }
};

TEST_F(Oda, CdaSignatureOverTheTransactionDataVerifies) {
    const Steps s = run("list_cda");
    ASSERT_EQ(s.oda, 0);
    ASSERT_NE(_gtIccPublicKey.usKeyBits, 0);
    u8 cid = 0;
    EXPECT_EQ(firstGac(&cid), 0);
    // The caller asked for 80; the kernel adds the CDA request bit 10, so the card sees P1 90.
    EXPECT_TRUE(sent("80 AE 90 00"));
    EXPECT_EQ(get(0x9F4C), "11 22 33 44");
    EXPECT_EQ(get(0x9B), "80 00");
    EXPECT_EQ(_gucCombineHaveRun, 1);
}

TEST_F(Oda, CdaSignedCidDifferentFromTheAnsweredOne) {
    ASSERT_EQ(run("list_cda", "signed-cid 40").oda, 0);
    u8 cid = 0;
    EXPECT_EQ(firstGac(&cid), oda::kCidMismatch);
    // The signed CID is handed back even though the check failed, so the caller can see what the
    // card signed.
    EXPECT_EQ(cid, 0x40);
}

TEST_F(Oda, CdaTransactionDataChangedAfterSigning) {
    ASSERT_EQ(run("list_cda").oda, 0);
    // The PDOL data the card hashed is not what the terminal kept.
    _gtDataDict[PDOL_9F38].pContent[0] ^= 0x01;
    u8 cid = 0;
    // The signature still opens under the ICC key; it is the hash over the transaction data that
    // no longer agrees, because one PDOL bit was flipped between the run and GENERATE AC.
    EXPECT_EQ(firstGac(&cid), oda::kTransHash);
}

TEST_F(Oda, CdaWithoutAnIccKey) {
    ASSERT_EQ(run("list_cda", "",
                  [] {
                      simcards::KeyChainSpec s;
                      s.icc.badHash = true;
                      return s;
                  }())
                  .oda,
              0);
    // The bad ICC certificate hash leaves no usable key: TVR byte 1 shows 04, CDA failed, and the
    // later signature check answers 2.
    EXPECT_EQ(get(0x95), "04 00 00 00 00");
    u8 cid = 0;
    EXPECT_EQ(offlineCombineDSV(1, &cid), 2);
}

TEST_F(Oda, StaticDataBeyondTheAreaFailsTheAuthenticationInsteadOfOverrunning) {
    // Ten records listed for authentication, nine of 233 bytes: more than the 2048-byte area.
    std::string p =
        "file A0000000031010\nfci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( \"BIG\" ) ) )\n"
        "gpo 80( 20 00 08 01 0A 0A 10 01 02 00 )\n";
    p += "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 8C( 9F 02 06 ) 8D( 8A 02 ) 9F49( 9F 37 04 )\n";
    for (int r = 2; r <= 10; ++r) {
        // The 230-byte values alone make 9 x 230 = 2070 bytes, past the 2048 of the area whatever
        // the tags and lengths add. The certificates sit in file 2, whose AFL entry lists no
        // record for authentication.
        p += "record 1 " + std::to_string(r) + " DF01( ";
        for (int i = 0; i < 230; ++i) p += "AA ";
        p += ")\n";
    }
    p += "record 2 1 ${8F} ${90} ${92} ${9F32}\nrecord 2 2 ${9F46} ${9F47} ${9F48}\nia 2\n";
    const Steps s = run(p);
    EXPECT_EQ(s.read, 0);
    EXPECT_EQ(s.oda, 0);
    EXPECT_EQ(get(0x95), "08 00 00 00 00");
    EXPECT_LE(_gtStaticData.nLen, sizeof _gtStaticData.bData);
}

TEST_F(Oda, SmCertificatesFailVisibly) {
    testsupport::LogCapture log;
    _gtEmvTermParam.ucPrintfDebugInfo = 1;
    insert("pse_dda");
    addApp("A0000000031010");
    addCapk(chain);
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    ASSERT_EQ(sdkEmvAppInit(), 0);
    ASSERT_EQ(sdkEmvReadAppData(), 0);
    // Set after the records are read and before the direct call, so that the SM branch is met with
    // a normal card's data.
    _gucCardIsSupportSM = 1;
    EXPECT_EQ(GetIccPK(nullptr, nullptr), oda::kSmUnsupported);
    EXPECT_TRUE(log.contains("SM not supported"));
}

TEST_F(Oda, AipWithSdaAndDdaOnADdaTerminalPerformsDda) {
    // Bit 40 of capability byte 3 offers DDA, which must show as an INTERNAL AUTHENTICATE on the
    // wire.
    _gtEmvTermParam.ucTermCapa[2] = 0x40;
    const Steps s = run("pse_dda");
    EXPECT_EQ(s.oda, 0);
    EXPECT_TRUE(sent("00 88 00 00"));
    EXPECT_EQ(get(0x95), "00 00 00 00 00");
}

TEST_F(Oda, NoCommonMethodIsNotPerformed) {
    _gtEmvTermParam.ucTermCapa[2] = 0x00;
    _gtEmvTermParam.ucTermType = 0x21;
    const Steps s = run("pse_dda");
    EXPECT_EQ(s.oda, 0);
    // 80 in TVR byte 1 says authentication was not performed, and so the TSI bit stays clear as
    // well.
    EXPECT_EQ(get(0x95), "80 00 00 00 00");
    EXPECT_EQ(get(0x9B), "00 00");
}

TEST_F(Oda, CaKeyChecksumOfTheChainAndASpoiledOne) {
    simcards::KeyChainSpec spoiled;
    spoiled.badCapkChecksum = true;
    for (bool bad : {false, true}) {
        // The store is emptied in each pass so that record 0, read below, can only be the key of
        // this pass.
        DeleteCapkRecFile();
        insert("pse_dda", "", bad ? spoiled : simcards::KeyChainSpec{});
        addCapk(chain);
        EmvCapkRec k{};
        ASSERT_EQ(ReadCapkRecFile(0, &k), EMV_STORE_OK);
        EXPECT_EQ(sdkEmvVerifyCAPK(&k), bad ? EMV_CAPK_CHECKSUM : 0);
    }
}

}  // namespace
}  // namespace emvtest
