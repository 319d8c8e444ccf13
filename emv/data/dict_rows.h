// The 219 rows of the data dictionary as they stand at start, one line each:
// ROW(index, constant, tag, source, format, length rule, starting length, where the value lives).
// Length rules: FIX(n), VAR(min, max) (a _gtDatalen row), ANY(buffer) (not checked), NOSET(buffer)
// (variable without a bounds row: only its owning step writes it). Included only by emv/data/dict.cpp.
// clang-format off
#define EMV_DICT_ROWS(ROW) \
    ROW(0,   ADF_NAME_4F,               0x4F,     ICC,  B,    VAR(5, 16),   0,  POOL) \
    ROW(1,   APP_LABEL_50,              0x50,     ICC,  ANS,  VAR(1, 16),   0,  POOL) \
    ROW(2,   PAR_9F24,                  0x9F24,   ICC,  B,    VAR(0, 50),   0,  POOL) \
    ROW(3,   TRACK2_EQU_57,             0x57,     ICC,  B,    VAR(1, 19),   0,  POOL) \
    ROW(4,   PAN_5A,                    0x5A,     ICC,  CN,   VAR(1, 10),   0,  POOL) \
    ROW(5,   CARDHOLDER_NAME_5F20,      0x5F20,   ICC,  ANS,  VAR(2, 26),   0,  POOL) \
    ROW(6,   EXP_DATE_5F24,             0x5F24,   ICC,  N,    FIX(3),       0,  POOL) \
    ROW(7,   EFF_DATE_5F25,             0x5F25,   ICC,  N,    FIX(3),       0,  POOL) \
    ROW(8,   ISSUER_COUNTRY_5F28,       0x5F28,   ICC,  N,    FIX(2),       0,  POOL) \
    ROW(9,   TRANS_CURR_CODE_5F2A,      0x5F2A,   TERM, N,    FIX(2),       2,  TERM(ucTranCurrCode)) \
    ROW(10,  LANG_PREF_5F2D,            0x5F2D,   ICC,  AN,   VAR(2, 8),    0,  POOL) \
    ROW(11,  SERVICE_CODE_5F30,         0x5F30,   ICC,  N,    FIX(2),       0,  POOL) \
    ROW(12,  PAN_SEQ_5F34,              0x5F34,   ICC,  N,    FIX(1),       0,  POOL) \
    ROW(13,  TRANS_CURR_EXP_5F36,       0x5F36,   TERM, N,    FIX(1),       1,  TERM(ucTranCurrExp)) \
    ROW(14,  APP_TEMPLATE_61,           0x61,     ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(15,  FCI_TEMPLATE_6F,           0x6F,     ICC,  TMPL, VAR(1, 252),  0,  POOL) \
    ROW(16,  RECORD_TEMPLATE_70,        0x70,     ICC,  TMPL, ANY(256),     0,  POOL) \
    ROW(17,  ISSUER_SCRIPT1_71,         0x71,     ISS,  B,    VAR(0, 255),  0,  POOL) \
    ROW(18,  ISSUER_SCRIPT2_72,         0x72,     ISS,  B,    VAR(0, 255),  0,  POOL) \
    ROW(19,  DIR_DISCR_TEMPLATE_73,     0x73,     ICC,  TMPL, VAR(1, 252),  0,  POOL) \
    ROW(20,  RESP_FORMAT2_77,           0x77,     ICC,  TMPL, ANY(0),       0,  NOBUF) \
    ROW(21,  RESP_FORMAT1_80,           0x80,     ICC,  TMPL, ANY(0),       0,  NOBUF) \
    ROW(22,  AMOUNT_AUTH_BIN_81,        0x81,     TERM, B,    FIX(4),       4,  POOL) \
    ROW(23,  AIP_82,                    0x82,     ICC,  B,    FIX(2),       0,  POOL) \
    ROW(24,  COMMAND_TEMPLATE_83,       0x83,     TERM, B,    ANY(0),       0,  NOBUF) \
    ROW(25,  DF_NAME_84,                0x84,     ICC,  B,    VAR(5, 16),   0,  POOL) \
    ROW(26,  ISSUER_SCRIPT_CMD_86,      0x86,     ISS,  B,    VAR(1, 261),  0,  POOL) \
    ROW(27,  APP_PRIORITY_87,           0x87,     ICC,  B,    FIX(1),       0,  POOL) \
    ROW(28,  SFI_88,                    0x88,     ICC,  B,    FIX(1),       0,  POOL) \
    ROW(29,  AUTH_CODE_89,              0x89,     ISS,  B,    FIX(6),       0,  POOL) \
    ROW(30,  ARC_8A,                    0x8A,     TERM, AN,   FIX(2),       0,  POOL) \
    ROW(31,  CDOL1_8C,                  0x8C,     ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(32,  CDOL2_8D,                  0x8D,     ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(33,  CVM_LIST_8E,               0x8E,     ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(34,  CAPK_INDEX_ICC_8F,         0x8F,     ICC,  B,    FIX(1),       0,  POOL) \
    ROW(35,  ISSUER_PK_CERT_90,         0x90,     ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(36,  ISSUER_AUTH_DATA_91,       0x91,     ISS,  B,    VAR(8, 16),   0,  POOL) \
    ROW(37,  ISSUER_PK_REM_92,          0x92,     ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(38,  SSAD_93,                   0x93,     ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(39,  AFL_94,                    0x94,     ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(40,  TVR_95,                    0x95,     TERM, B,    FIX(5),       5,  POOL) \
    ROW(41,  TDOL_97,                   0x97,     ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(42,  TC_HASH_98,                0x98,     TERM, B,    FIX(20),      0,  POOL) \
    ROW(43,  PIN_DATA_99,               0x99,     TERM, B,    VAR(4, 16),   0,  POOL) \
    ROW(44,  TRANS_DATE_9A,             0x9A,     TERM, N,    FIX(3),       3,  TRANS(ucTransDate)) \
    ROW(45,  TSI_9B,                    0x9B,     TERM, B,    FIX(2),       2,  POOL) \
    ROW(46,  TRANS_TYPE_9C,             0x9C,     TERM, N,    FIX(1),       1,  TRANS1(ucTransType)) \
    ROW(47,  DDF_NAME_9D,               0x9D,     ICC,  B,    VAR(5, 16),   0,  POOL) \
    ROW(48,  ACQUIRER_ID_9F01,          0x9F01,   TERM, N,    FIX(6),       6,  TERM(ucAcquirerID)) \
    ROW(49,  AMOUNT_AUTH_9F02,          0x9F02,   TERM, N,    FIX(6),       6,  TRANS(ucAmountAuth)) \
    ROW(50,  AMOUNT_OTHER_9F03,         0x9F03,   TERM, N,    FIX(6),       6,  TRANS(ucAmountOther)) \
    ROW(51,  AMOUNT_OTHER_BIN_9F04,     0x9F04,   TERM, B,    FIX(4),       4,  POOL) \
    ROW(52,  APP_DISCR_DATA_9F05,       0x9F05,   ICC,  B,    VAR(1, 32),   0,  POOL) \
    ROW(53,  AID_TERM_9F06,             0x9F06,   TERM, B,    VAR(5, 16),   0,  APP(ucAID)) \
    ROW(54,  AUC_9F07,                  0x9F07,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(55,  APP_VER_ICC_9F08,          0x9F08,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(56,  APP_VER_TERM_9F09,         0x9F09,   TERM, B,    FIX(2),       2,  APP(ucAppVer)) \
    ROW(57,  CARDHOLDER_NAME_EXT_9F0B,  0x9F0B,   ICC,  ANS,  VAR(1, 45),   0,  POOL) \
    ROW(58,  IAC_DEFAULT_9F0D,          0x9F0D,   ICC,  B,    FIX(5),       0,  POOL) \
    ROW(59,  IAC_DENIAL_9F0E,           0x9F0E,   ICC,  B,    FIX(5),       0,  POOL) \
    ROW(60,  IAC_ONLINE_9F0F,           0x9F0F,   ICC,  B,    FIX(5),       0,  POOL) \
    ROW(61,  IAD_9F10,                  0x9F10,   ICC,  B,    VAR(1, 32),   0,  POOL) \
    ROW(62,  ICTI_9F11,                 0x9F11,   ICC,  N,    FIX(1),       0,  POOL) \
    ROW(63,  APP_PREF_NAME_9F12,        0x9F12,   ICC,  ANS,  VAR(1, 16),   0,  POOL) \
    ROW(64,  LAST_ONLINE_ATC_9F13,      0x9F13,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(65,  LCOL_9F14,                 0x9F14,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(66,  MERCHANT_CODE_9F15,        0x9F15,   TERM, N,    FIX(2),       2,  TERM(ucMerchantCode)) \
    ROW(67,  MERCHANT_ID_9F16,          0x9F16,   TERM, ANS,  FIX(15),      15, TERM(ucMerchantID)) \
    ROW(68,  PIN_TRY_COUNTER_9F17,      0x9F17,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(69,  ISSUER_SCRIPT_ID_9F18,     0x9F18,   ISS,  B,    FIX(4),       0,  POOL) \
    ROW(70,  TERM_COUNTRY_9F1A,         0x9F1A,   TERM, N,    FIX(2),       2,  TERM(ucTerminalCountry)) \
    ROW(71,  FLOOR_LIMIT_9F1B,          0x9F1B,   TERM, B,    FIX(4),       4,  APP(ucTermFloor)) \
    ROW(72,  TERM_ID_9F1C,              0x9F1C,   TERM, AN,   FIX(8),       8,  TERM(ucTermID)) \
    ROW(73,  TERM_RISK_DATA_9F1D,       0x9F1D,   TERM, B,    VAR(1, 15),   0,  POOL) \
    ROW(74,  IFD_SN_9F1E,               0x9F1E,   TERM, AN,   FIX(8),       8,  TERM(ucIFD)) \
    ROW(75,  TRACK1_DISCR_9F1F,         0x9F1F,   ICC,  ANS,  ANY(252),     0,  POOL) \
    ROW(76,  TRACK2_DISCR_9F20,         0x9F20,   ICC,  CN,   ANY(252),     0,  POOL) \
    ROW(77,  TRANS_TIME_9F21,           0x9F21,   TERM, N,    FIX(3),       3,  TRANS(ucTransTime)) \
    ROW(78,  CAPK_INDEX_TERM_9F22,      0x9F22,   TERM, B,    FIX(1),       0,  POOL) \
    ROW(79,  UCOL_9F23,                 0x9F23,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(80,  AC_9F26,                   0x9F26,   ICC,  B,    FIX(8),       0,  POOL) \
    ROW(81,  CID_9F27,                  0x9F27,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(82,  ICC_PIN_PK_CERT_9F2D,      0x9F2D,   ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(83,  ICC_PIN_PK_EXP_9F2E,       0x9F2E,   ICC,  B,    VAR(1, 3),    0,  POOL) \
    ROW(84,  ICC_PIN_PK_REM_9F2F,       0x9F2F,   ICC,  B,    VAR(1, 42),   0,  POOL) \
    ROW(85,  ISSUER_PK_EXP_9F32,        0x9F32,   ICC,  B,    VAR(1, 3),    0,  POOL) \
    ROW(86,  TERM_CAPA_9F33,            0x9F33,   TERM, B,    FIX(3),       3,  TERM(ucTermCapa)) \
    ROW(87,  CVR_9F34,                  0x9F34,   TERM, B,    FIX(3),       3,  POOL) \
    ROW(88,  TERM_TYPE_9F35,            0x9F35,   TERM, N,    FIX(1),       1,  TERM1(ucTermType)) \
    ROW(89,  ATC_9F36,                  0x9F36,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(90,  UN_9F37,                   0x9F37,   TERM, B,    FIX(4),       4,  POOL) \
    ROW(91,  PDOL_9F38,                 0x9F38,   ICC,  B,    ANY(250),     0,  POOL) \
    ROW(92,  POS_ENTRY_MODE_9F39,       0x9F39,   TERM, N,    FIX(1),       1,  POOL) \
    ROW(93,  AMOUNT_REF_CURR_9F3A,      0x9F3A,   TERM, B,    FIX(4),       0,  POOL) \
    ROW(94,  APP_REF_CURR_9F3B,         0x9F3B,   ICC,  N,    VAR(2, 8),    0,  POOL) \
    ROW(95,  TRANS_REF_CURR_9F3C,       0x9F3C,   TERM, N,    FIX(2),       2,  TERM(ucTranRefCurr)) \
    ROW(96,  TRANS_REF_CURR_EXP_9F3D,   0x9F3D,   TERM, N,    FIX(1),       1,  TERM1(ucTranRefCurrExp)) \
    ROW(97,  ADD_TERM_CAPA_9F40,        0x9F40,   TERM, B,    FIX(5),       5,  TERM(ucAddTermCapa)) \
    ROW(98,  TRANS_SEQ_COUNTER_9F41,    0x9F41,   TERM, N,    FIX(4),       4,  TRANS(ucTransNo)) \
    ROW(99,  APP_CURR_CODE_9F42,        0x9F42,   ICC,  N,    FIX(2),       0,  POOL) \
    ROW(100, APP_REF_CURR_EXP_9F43,     0x9F43,   ICC,  N,    VAR(1, 4),    0,  POOL) \
    ROW(101, APP_CURR_EXP_9F44,         0x9F44,   ICC,  N,    FIX(1),       0,  POOL) \
    ROW(102, DAC_9F45,                  0x9F45,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(103, ICC_PK_CERT_9F46,          0x9F46,   ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(104, ICC_PK_EXP_9F47,           0x9F47,   ICC,  B,    VAR(1, 3),    0,  POOL) \
    ROW(105, ICC_PK_REM_9F48,           0x9F48,   ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(106, DDOL_9F49,                 0x9F49,   ICC,  B,    VAR(1, 252),  0,  POOL) \
    ROW(107, SDA_TAG_LIST_9F4A,         0x9F4A,   ICC,  B,    VAR(0, 248),  0,  POOL) \
    ROW(108, SDAD_9F4B,                 0x9F4B,   ICC,  B,    VAR(1, 248),  0,  POOL) \
    ROW(109, ICC_DYN_NUM_9F4C,          0x9F4C,   ICC,  B,    VAR(2, 8),    0,  POOL) \
    ROW(110, CARDHOLDER_ID_NUM_9F61,    0x9F61,   ICC,  ANS,  VAR(1, 248),  0,  POOL) \
    ROW(111, CARDHOLDER_ID_TYPE_9F62,   0x9F62,   ICC,  CN,   FIX(1),       0,  POOL) \
    ROW(112, ICC_9F63,                  0x9F63,   ICC,  CN,   VAR(1, 16),   0,  POOL) \
    ROW(113, FILLER_0,                  0x0,      ICC,  CN,   NOSET(0),     0,  NOBUF) \
    ROW(114, EC_ISSUER_AUTH_CODE_9F74,  0x9F74,   ICC,  AN,   FIX(6),       0,  POOL) \
    ROW(115, EC_BALANCE_9F79,           0x9F79,   ICC,  CN,   FIX(6),       0,  POOL) \
    ROW(116, FCI_PROP_TEMPLATE_A5,      0xA5,     ICC,  TMPL, VAR(0, 252),  0,  POOL) \
    ROW(117, FCI_ISSUER_DISCR_BF0C,     0xBF0C,   ICC,  TMPL, VAR(1, 222),  0,  POOL) \
    ROW(118, ACCOUNT_TYPE_5F57,         0x5F57,   TERM, N,    FIX(1),       1,  POOL) \
    ROW(119, ISSUER_SCRIPT_RESULT_DF31, 0xDF31,   TERM, B,    NOSET(168),   0,  POOL) \
    ROW(120, MERCHANT_NAME_LOC_9F4E,    0x9F4E,   TERM, ANS,  FIX(40),      40, TERM(ucMerchantNameLocation)) \
    ROW(121, ICC_9F28,                  0x9F28,   ICC,  B,    VAR(1, 8),    0,  POOL) \
    ROW(122, TTQ_9F66,                  0x9F66,   TERM, B,    FIX(4),       4,  TRANS(ucReaderTTQ)) \
    ROW(123, AVAIL_OFFLINE_AMT_9F5D,    0x9F5D,   ICC,  N,    FIX(6),       0,  POOL) \
    ROW(124, ICC_9F68,                  0x9F68,   ICC,  B,    FIX(4),       0,  POOL) \
    ROW(125, CARD_CVM_LIMIT_9F6B,       0x9F6B,   ICC,  N,    FIX(6),       0,  POOL) \
    ROW(126, CTQ_9F6C,                  0x9F6C,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(127, EC_BALANCE_LIMIT_9F77,     0x9F77,   ICC,  N,    FIX(6),       0,  POOL) \
    ROW(128, EC_RESET_THRESHOLD_9F6D,   0x9F6D,   ICC,  N,    FIX(6),       0,  POOL) \
    ROW(129, EC_SINGLE_LIMIT_9F78,      0x9F78,   ICC,  N,    FIX(6),       0,  POOL) \
    ROW(130, EC_TERM_SUPPORT_9F7A,      0x9F7A,   TERM, B,    FIX(1),       1,  TRANS1(ucEcTerminalSupportIndicator)) \
    ROW(131, EC_TERM_TRANS_LIMIT_9F7B,  0x9F7B,   TERM, N,    FIX(6),       6,  APP(ucEcTTLVal)) \
    ROW(132, CARD_AUTH_DATA_9F69,       0x9F69,   ICC,  N,    VAR(0, 16),   0,  POOL) \
    ROW(133, SM_SUPPORT_DF69,           0xDF69,   TERM, B,    FIX(1),       1,  POOL) \
    ROW(134, KERNEL_ID_9F2A,            0x9F2A,   ICC,  B,    VAR(0, 2),    0,  POOL) \
    ROW(135, TERM_D1,                   0xD1,     TERM, B,    FIX(2),       2,  POOL) \
    ROW(136, TERM_D2,                   0xD2,     TERM, B,    FIX(1),       1,  POOL) \
    ROW(137, TERM_D3,                   0xD3,     TERM, B,    FIX(2),       2,  POOL) \
    ROW(138, FORM_FACTOR_9F6E,          0x9F6E,   ICC,  B,    FIX(4),       0,  POOL) \
    ROW(139, CUSTOMER_DATA_9F7C,        0x9F7C,   ICC,  B,    VAR(0, 32),   0,  POOL) \
    ROW(140, TRACK1_DATA_56,            0x56,     ICC,  ANS,  VAR(0, 76),   0,  POOL) \
    ROW(141, NATC_TRACK1_9F64,          0x9F64,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(142, PCVC3_TRACK2_9F65,         0x9F65,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(143, PUNATC_TRACK2_9F66,        0x9F66,   ICC,  B,    FIX(2),       0,  POOL) \
    ROW(144, TRACK2_DATA_9F6B,          0x9F6B,   ICC,  B,    VAR(1, 19),   0,  POOL) \
    ROW(145, NATC_TRACK2_9F67,          0x9F67,   ICC,  B,    FIX(3),       0,  POOL) \
    ROW(146, DRDOL_9F51,                0x9F51,   ICC,  B,    VAR(1, 250),  0,  POOL) \
    ROW(147, DSDOL_9F5B,                0x9F5B,   ICC,  B,    VAR(1, 250),  0,  POOL) \
    ROW(148, DS_REQ_OPERATOR_ID_9F5C,   0x9F5C,   TERM, B,    FIX(8),       0,  POOL) \
    ROW(149, DS_SLOT_MGMT_9F6F,         0x9F6F,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(150, DS_SLOT_AVAIL_9F5F,        0x9F5F,   ICC,  B,    FIX(1),       0,  POOL) \
    ROW(151, DS_UN_9F7F,                0x9F7F,   ICC,  B,    FIX(4),       0,  POOL) \
    ROW(152, APP_CAPA_INFO_9F5D,        0x9F5D,   ICC,  B,    FIX(3),       0,  POOL) \
    ROW(153, OFFLINE_ACC_BALANCE_9F50,  0x9F50,   ICC,  B,    FIX(6),       0,  POOL) \
    ROW(154, DS_ID_9F5E,                0x9F5E,   ICC,  CN,   VAR(8, 11),   0,  POOL) \
    ROW(155, IBAN_5F53,                 0x5F53,   ICC,  B,    VAR(0, 34),   0,  POOL) \
    ROW(156, TERM_5F21,                 0x5F21,   TERM, B,    NOSET(32),    0,  POOL) \
    ROW(157, TERM_C1,                   0xC1,     TERM, B,    FIX(1),       0,  POOL) \
    ROW(158, TERM_C2,                   0xC2,     TERM, B,    FIX(1),       0,  POOL) \
    ROW(159, TERM_C3,                   0xC3,     TERM, B,    FIX(1),       0,  POOL) \
    ROW(160, TERM_C4,                   0xC4,     TERM, B,    FIX(1),       0,  POOL) \
    ROW(161, TERM_C5,                   0xC5,     TERM, B,    FIX(1),       0,  POOL) \
    ROW(162, TERM_C6,                   0xC6,     TERM, B,    FIX(1),       0,  POOL) \
    ROW(163, TERM_C7,                   0xC7,     TERM, B,    VAR(0, 4),    0,  POOL) \
    ROW(164, DS_DIGEST_H_DF61,          0xDF61,   TERM, B,    FIX(8),       8,  POOL) \
    ROW(165, DS_SUMMARY2_DF8101,        0xDF8101, TERM, B,    NOSET(16),    0,  POOL) \
    ROW(166, DS_SUMMARY3_DF8102,        0xDF8102, TERM, B,    NOSET(16),    0,  POOL) \
    ROW(167, DS_SUMMARY_STATUS_DF810B,  0xDF810B, TERM, B,    FIX(1),       1,  POOL) \
    ROW(168, DS_ODS_INFO_READER_DF810A, 0xDF810A, TERM, B,    FIX(1),       0,  POOL) \
    ROW(169, DS_SUMMARY1_9F7D,          0x9F7D,   ICC,  B,    VAR(2, 16),   0,  POOL) \
    ROW(170, DS_ODS_CARD_9F54,          0x9F54,   ICC,  B,    VAR(0, 160),  0,  POOL) \
    ROW(171, PROCEED_FIRST_WRITE_DF8110, 0xDF8110, TERM, B,   FIX(1),       0,  POOL) \
    ROW(172, PROT_DATA_ENV1_9F70,       0x9F70,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(173, PROT_DATA_ENV2_9F71,       0x9F71,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(174, PROT_DATA_ENV3_9F72,       0x9F72,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(175, PROT_DATA_ENV4_9F73,       0x9F73,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(176, PROT_DATA_ENV5_9F74,       0x9F74,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(177, UNPROT_DATA_ENV1_9F75,     0x9F75,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(178, UNPROT_DATA_ENV2_9F76,     0x9F76,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(179, UNPROT_DATA_ENV3_9F77,     0x9F77,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(180, UNPROT_DATA_ENV4_9F78,     0x9F78,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(181, UNPROT_DATA_ENV5_9F79,     0x9F79,   ICC,  B,    VAR(0, 192),  0,  POOL) \
    ROW(182, DSVN_TERM_DF810D,          0xDF810D, TERM, B,    NOSET(32),    0,  POOL) \
    ROW(183, DS_AC_TYPE_DF8108,         0xDF8108, TERM, B,    FIX(1),       0,  POOL) \
    ROW(184, DS_INPUT_CARD_DF60,        0xDF60,   TERM, B,    FIX(8),       0,  POOL) \
    ROW(185, DS_INPUT_TERM_DF8109,      0xDF8109, TERM, B,    FIX(8),       0,  POOL) \
    ROW(186, DS_ODS_TERM_DF63,          0xDF63,   TERM, B,    VAR(0, 160),  0,  POOL) \
    ROW(187, DS_ODS_INFO_DF62,          0xDF62,   TERM, B,    FIX(1),       0,  POOL) \
    ROW(188, TRANS_CATEGORY_9F53,       0x9F53,   TERM, B,    VAR(0, 1),    0,  POOL) \
    ROW(189, PCVC3_TRACK1_9F62,         0x9F62,   ICC,  B,    FIX(6),       0,  POOL) \
    ROW(190, PUNATC_TRACK1_9F63,        0x9F63,   ICC,  B,    FIX(6),       0,  POOL) \
    ROW(191, UN_NUMERIC_9F6A,           0x9F6A,   TERM, B,    FIX(4),       4,  POOL) \
    ROW(192, CVC3_TRACK1_9F60,          0x9F60,   ICC,  B,    FIX(2),       2,  POOL) \
    ROW(193, CVC3_TRACK2_9F61,          0x9F61,   ICC,  B,    FIX(2),       2,  POOL) \
    ROW(194, POS_CARDHOLDER_INFO_DF4B,  0xDF4B,   ICC,  B,    FIX(3),       3,  POOL) \
    ROW(195, TERM_RR_ENTROPY_DF8301,    0xDF8301, TERM, B,    FIX(4),       4,  POOL) \
    ROW(196, DEVICE_RR_ENTROPY_DF8302,  0xDF8302, TERM, B,    FIX(4),       4,  POOL) \
    ROW(197, MIN_RR_TIME_DF8303,        0xDF8303, TERM, B,    FIX(2),       2,  POOL) \
    ROW(198, MAX_RR_TIME_DF8304,        0xDF8304, TERM, B,    FIX(2),       2,  POOL) \
    ROW(199, DEVICE_RR_TX_TIME_DF8305,  0xDF8305, TERM, B,    FIX(2),       2,  POOL) \
    ROW(200, MEASURED_RR_TIME_DF8306,   0xDF8306, TERM, B,    FIX(2),       2,  POOL) \
    ROW(201, RR_COUNTER_DF8307,         0xDF8307, TERM, B,    FIX(1),       1,  POOL) \
    ROW(202, IDS_STATUS_DF8128,         0xDF8128, TERM, B,    FIX(1),       1,  POOL) \
    ROW(203, REF_CONTROL_PARAM_DF8114,  0xDF8114, TERM, B,    FIX(1),       1,  POOL) \
    ROW(204, BALANCE_BEFORE_GAC_DF8104, 0xDF8104, TERM, B,    FIX(6),       6,  POOL) \
    ROW(205, BALANCE_AFTER_GAC_DF8105,  0xDF8105, TERM, B,    FIX(6),       6,  POOL) \
    ROW(206, MERCHANT_CUSTOM_DATA_9F7C, 0x9F7C,   TERM, B,    VAR(0, 20),   0,  POOL) \
    ROW(207, UDOL_9F69,                 0x9F69,   ICC,  B,    VAR(1, 250),  0,  POOL) \
    ROW(208, THIRD_PARTY_DATA_9F6E,     0x9F6E,   ICC,  B,    VAR(5, 32),   0,  POOL) \
    ROW(209, ERROR_INDICATION_DF8115,   0xDF8115, TERM, B,    FIX(6),       6,  POOL) \
    ROW(210, POST_GAC_PUT_DATA_DF810E,  0xDF810E, TERM, B,    FIX(1),       1,  POOL) \
    ROW(211, PRE_GAC_PUT_DATA_DF810F,   0xDF810F, TERM, B,    FIX(1),       1,  POOL) \
    ROW(212, DD_CARD_TRACK1_DF812A,     0xDF812A, TERM, B,    VAR(0, 56),   0,  POOL) \
    ROW(213, DD_CARD_TRACK2_DF812B,     0xDF812B, TERM, B,    VAR(0, 11),   0,  POOL) \
    ROW(214, MOBILE_SUPPORT_9F7E,       0x9F7E,   TERM, B,    FIX(1),       1,  POOL) \
    ROW(215, HOLD_TIME_DF8130,          0xDF8130, TERM, B,    FIX(1),       1,  POOL) \
    ROW(216, MESSAGE_HOLD_TIME_DF812D,  0xDF812D, TERM, B,    FIX(3),       3,  POOL) \
    ROW(217, TIME_OUT_VALUE_DF8127,     0xDF8127, TERM, B,    FIX(2),       2,  POOL) \
    ROW(218, MAG_APP_VER_READER_9F6D,   0x9F6D,   TERM, B,    FIX(2),       2,  POOL)
// clang-format on
