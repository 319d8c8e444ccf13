package com.pos.base;

/**
 * Device library entry points for applications: one native method per library operation.
 * Numbers are int, buffers byte[], single-number outputs element 0 of an int[]; every method
 * returns 0 or a negative result code, and output arrays are written only on success.
 */
public class TarvixJni {
    static {
        System.loadLibrary("TarvixJni");
    }

    /** Callback-class instances are made by the library with this constructor. */
    public TarvixJni() {}

    /** Initialises the library for the platform's connect mode; 0 or a result code. */
    public static native int sdkSysInit();

    /** Initialises in the given connect mode (2 and 3: host channels through the callback class); 0 or a result code. */
    public static native int sdkSysInitialize(int mode);

    /** Initialises in the given connect mode with the named callback class (a JNI path such as "com/acme/Channel"); 0 or a result code. */
    public static native int sdkSysInitializeNew(int mode, String callbackClass);

    /** Sets the path of the host-channel callback class (up to 119 characters); 0. */
    public static native int setClassNmae(String callbackClass);

    /** Opens the SP transport; 0 or a result code. */
    public static native int sdkDeviceOpen(int ignored, int port, int rate);

    /** Closes the SP transport; 0 or a result code. */
    public static native int sdkDeviceClose(int port);

    /** Sends one request frame (command code in cmd[0..1]); the transport's result. */
    public static native int sdkDeviceSendData(int ignored, byte[] cmd, byte[] data, int len);

    /** Receives one response body into out; its length or a result code. */
    public static native int sdkDeviceRecvData(int ignored, byte[] out, int timeoutMs);

    /** Opens UART port 0..3; 0 or a result code. */
    public static native int sdkUartOpen(int port, int rate);

    /** Discards pending UART bytes; 0 or a result code. */
    public static native int sdkUartClear(int port);

    /** Writes len bytes; the count written or a result code. */
    public static native int sdkUartSend(int port, byte[] data, int len);

    /** Reads up to size (at most 4096) bytes; the count read or a result code. */
    public static native int sdkUartRecv(int port, byte[] out, int size);

    /** Closes a UART port; 0 or a result code. */
    public static native int sdkUartClose(int port);

    /** Sets the SP port's bit rate; 0. */
    public static native int sdkSetUartSpeed(int rate);

    /** Sets the SP port's node name (up to 12 characters); 0 or -1. */
    public static native int sdkSetUartName(byte[] node);

    /** Opens an SPI node; 0 or a result code. */
    public static native int sdkSpiOpen(byte[] node, int mode, int clockHz);

    /** Writes len bytes on SPI; the count or a result code. */
    public static native int sdkSpiSend(byte[] data, int len);

    /** Reads size (at most 4096) bytes on SPI; the count or a result code. */
    public static native int sdkSpiRecv(byte[] out, int size);

    /** Closes the SPI node; 0. */
    public static native int sdkSpiClose();

    /** Opens the SP through the USB host library; 0 or a result code. */
    public static native int sdkLibUsbOpen(int ignored, int vendorId, int productId);

    /** The wall clock in milliseconds, truncated to 32 bits. */
    public static native int sdkSysGetTimer();

    /** 1 when limitMs have passed since start, else 0. */
    public static native int sdkSysGetTimerEnd(int start, int limitMs);

    /** Reads the device serial number as hexadecimal text; 0 or a result code. */
    public static native int sdkSysGetSn(byte[] out);

    /** Reads the SP firmware version text; 0 or a result code. */
    public static native int sdkSysFirmwareVer(byte[] out);

    /** Reads the 8 SP status bytes; 0 or a result code. */
    public static native int sdkGetSpStatus(byte[] out);

    /** Reads 12 bytes of the device name; 0 or a result code. */
    public static native int sdkGetDevName(byte[] out);

    /** Reads the device information record (at most 1024 bytes) and its 2-byte length; 0 or a result code. */
    public static native int sdkGetDeviceInfo(byte[] out, byte[] len);

    /** Fills count (at most 127) random bytes; 0. */
    public static native int sdkSysRandom(byte[] out, int count);

    /** The library version text; 0 or a result code. */
    public static native int sdkSysReadBaseSDKVer(byte[] out);

    /** The platform tag. */
    public static native int sdkGetDeviceplatformTag();

    /** Switches the SP's external port; 0 or a result code. */
    public static native int sdkSetExternalPort(int enable, int port);

    /** Sends bytes through the external port; 0 or a result code. */
    public static native int sdkExternalPortSend(int len, byte[] data);

    /** Bytes the SP buffered from the external port and their count; 0 or a result code. */
    public static native int sdkExternalPortRcv(int[] len, byte[] out);

    /** Streams print data to the Bluetooth printer; 0 or a result code. */
    public static native int sdkBluePri(int len, byte[] data);

    /** Opens a serial port (termios speed constant); the descriptor or a result code. */
    public static native int openSerialPort(byte[] node, int speedCode);

    /** Closes a serial port; 0 or a result code. */
    public static native int closeSerialPort(int fd);

    /** Reads up to size (at most 1024) bytes; the count or a result code. */
    public static native int readSerialPort(int fd, byte[] out, int size);

    /** Writes len bytes; the count or a result code. */
    public static native int writeSerialPort(int fd, byte[] data, int len);

    /** Opens the QR scanner; 0 or a result code. */
    public static native int sdkQRScanConnect();

    /** Closes the QR scanner; 0 or a result code. */
    public static native int sdkQRScanDisConnect();

    /** Reads up to size (at most 1024) scanner bytes; the count or a result code. */
    public static native int sdkQRScaReadData(byte[] out, int size);

    /** Writes len bytes to the scanner; the count or a result code. */
    public static native int sdkQRScaSendData(byte[] data, int len);

    /** Sets the debug level (0 off, 1 lines, 2 lines and dumps); 0. */
    public static native int sdkShowLog(int level);

    /** Writes a titled hex dump at debug level 2; 0. */
    public static native int sdkDebugHexMsg(byte[] title, byte[] data, int len);

    /** 3DES of the zero-padded data (mode 1 encrypts); 0, -1 for a bad key length, -2 for a bad data length. */
    public static native int sdkTdes(int mode, byte[] key, byte[] data, int ignored, byte[] out, int[] outLen);

    /** Opens the fingerprint module's SPI node; 0 or a result code. */
    public static native int sdkFingerOpen();

    /** Opens the fingerprint module on the given SPI node; 0 or a result code. */
    public static native int sdkFingerOpenNew(String node);

    /** Sends len bytes to the fingerprint module; the count or a result code. */
    public static native int sdkFingerSend(byte[] data, int len);

    /** Reads size bytes from the fingerprint module; the count or a result code. */
    public static native int sdkFingerRecv(byte[] out, int size);

    /** Closes the fingerprint module; 0. */
    public static native int sdkFingerClose();

    /** Switches the fingerprint module's power; 0 or a result code. */
    public static native int sdkFingerPrintPower(int on);

    /** Reads the customer serial number text; 0 or a result code. */
    public static native int sdkSysGetCustomerSn(byte[] out);

    /** Sounds the beeper with the SP's two timing values; 0 or a result code. */
    public static native int sdkSysBeep(int first, int second);

    /** Switches the beeper by the SP's value; 0 or a result code. */
    public static native int sdkSysBeepOn(int value);

    /** Sets the beeper frequency in Hz; 0 or a result code. */
    public static native int sdkSysBeepFrequence(int hz);

    /** Switches the LEDs in flags (bits 0..3) on (1) or off; 0 or a result code. */
    public static native int sdkSysSetLed(int flags, int on);

    /** Reads the SP clock as 14 bytes of date and time; 0 or a result code. */
    public static native int sdkGetRtcDateTime(byte[] out);

    /** Sets the SP clock from 14 bytes of date and time; 0 or a result code. */
    public static native int sdkSetRtcDateTime(byte[] dateTime);

    /** Writes len bytes of device information; 0 or a result code. */
    public static native int sdkSetDeviceInfo(byte[] data, int len);

    /** Sets the SP link's bit rate by its code; 0 or a result code. */
    public static native int sdkSetDeviceBaudRate(int code);

    /** Reads user record index into out (size bytes, at most 1024); 0 or a result code. */
    public static native int sdkGetUserDeviceInfo(int index, byte[] out, int size);

    /** Writes len bytes as user record index; 0 or a result code. */
    public static native int sdkSetUserDeviceInfo(int index, byte[] data, int len);

    /** Renames the Bluetooth device to len bytes of name (at most 255); 0 or a result code. */
    public static native int sdkChangeBtName(int len, byte[] name);

    /** Reads 8 random bytes of the SP; 0 or a result code. */
    public static native int sdkGetDeviceRand(byte[] out);

    /** Tells the SP this is its first run; 0 or a result code. */
    public static native int sdkFirstRun();

    /** Checks the SP link with a 1024-byte echo; the SP status (0..255), -100 on a difference, or a result code. */
    public static native int sdkSpiTest();

    /** Waits ms milliseconds; 0, or SDK_PARAMERR for a negative time. */
    public static native int sdkSysDelayMs(int ms);

    /** Powers the printer module unless it is already (0) or cannot be (255); 0 or a result code. */
    public static native int sdkSysPowerOn();

    /** Powers the printer module off; 0, or -1 on platforms without the control. */
    public static native int sdkSysPowerOff();

    /** Selects the printer module's higher voltage; 0, or -1 on platforms without the control. */
    public static native int sdkK47mVoltsOn();

    /** Selects the printer module's lower voltage; 0, or -1 on platforms without the control. */
    public static native int sdkK47mVoltsOff();

    /** Switches the QR scanner's power; 0 or a result code. */
    public static native int sdkSysQRScanerPowerCtrl(int on);

    /** Switches the QR scanner's control line; 0 or a result code. */
    public static native int sdkQRScanerCtrl(int on);

    /** Handshake with the SP's boot loader; 0 or a result code. */
    public static native int DeviceShakeHand();

    /** Handshake with the boot loader of the device behind the external port; 0 or a result code. */
    public static native int DeviceShakeHandT();

    /** Switches the SP from its application to its boot loader; 0 or a result code. */
    public static native int sdkJumpBoot();

    /** As sdkJumpBoot, for the device behind the external port; 0 or a result code. */
    public static native int sdkJumpBootT();

    /** Announces an application image; 0 or a result code. */
    public static native int sdkLoadType();

    /** As sdkLoadType, for the device behind the external port; 0 or a result code. */
    public static native int sdkLoadTypeT();

    /** Announces a font image; 0 or a result code. */
    public static native int sdkLoadFontType();

    /** Announces the image size in bytes; 0 or a result code. */
    public static native int sdkLoadSize(int size);

    /** As sdkLoadSize, for the device behind the external port; 0 or a result code. */
    public static native int sdkLoadSizeT(int size);

    /** Sends one block of len image bytes; 0 or a result code. */
    public static native int sdkLoadData(int len, byte[] data);

    /** As sdkLoadData, for the device behind the external port; 0 or a result code. */
    public static native int sdkLoadDataT(int len, byte[] data);

    /** Checks the loaded image and starts it; 0 or a result code. */
    public static native int sdkCheckData();

    /** As sdkCheckData, for the device behind the external port; 0 or a result code. */
    public static native int sdkCheckDataT();

    /** Sends len bytes (at most 264) for public-key encryption; the 264-byte answer into out; 0 or a result code. */
    public static native int sdkGetPubEncData(byte[] in, byte[] out, int len);

    /** Downloads len bytes of key data; 0 or a result code. */
    public static native int sdkDownLoadKey(int len, byte[] data);

    /** Replaces the library's transport key (at most 16 bytes taken); 0 or a result code. */
    public static native int sdkUpdataSdkKey(int len, byte[] key);

    /** Replaces the SP's device key (16-byte field); 0 or a result code. */
    public static native int sdkUpdataDevKey(int len, byte[] key);

    /** Downloads the device serial number (len bytes); 0 or a result code. */
    public static native int sdkSysDonwLoadSn(byte[] data, int len);

    /** Sets the customer serial number (text up to its first zero byte); 0 or a result code. */
    public static native int sdkSysSetCustomerSn(byte[] sn);

    /** Requests the 256-byte anti-tamper unlock challenge; 0 or a result code. */
    public static native int sdkRequestUnLock(byte[] out);

    /** Sends len bytes of unlock data; 0 or a result code. */
    public static native int sdkUnLock(int len, byte[] data);

    /** Downloads len bytes of public key; 0 or a result code. */
    public static native int sdkDownLoadPubKey(int len, byte[] data);

    /** Reads the public key into out and its length into len[0]; 0 or a result code. */
    public static native int sdkReadPubKey(int[] len, byte[] out);

    /** Verifies the 64-byte customer key; 0 or a result code. */
    public static native int sdkVerifyCustomerKey(byte[] key);

    /** Replaces the 64-byte customer key; 0 or a result code. */
    public static native int sdkModifyCustomerKey(byte[] oldKey, byte[] newKey);

    /** Opens the SCP03 channel with the 16-byte ENC and MAC keys; 0 or a result code. */
    public static native int sdkSetSCP03Key(byte[] encKey, byte[] macKey);

    // ---- cards ------------------------------------------------------------------------------

    /** Powers the contact card in the slot; 0 or a result code. */
    public static native int sdkIccPowerOn(int slot);

    /** Powers the contact card down; 0 or a result code. */
    public static native int sdkIccPowerDown(int slot);

    /** Powers the contact card down through the external port; 0 or a result code. */
    public static native int sdkIccPowerDownT(int slot);

    /** 0 when a card is in the slot, else a result code. */
    public static native int sdkIccGetStatus(int slot);

    /** Card presence through the external port; 0 or a result code. */
    public static native int sdkIccGetStatusT(int slot);

    /**
     * Resets the contact card, powering it when it is not (sdkIccPowerOn first is not needed; once more when
     * the first reset fails); the ATR and its length in len[0]; 0 or a result code. The C function takes
     * (slot, len, atr): the arrays here come the other way round.
     */
    public static native int sdkIccReset(int slot, byte[] atr, int[] len);

    /** Resets the contact card through the external port; the ATR and its length in len[0]; 0 or a result code. */
    public static native int sdkIccResetT(int slot, byte[] atr, int[] len);

    /** Resets the contact card with two option bytes; the ATR and its length in len[0]; 0 or a result code. */
    public static native int sdkIccResetExt(int slot, int opt1, int opt2, byte[] atr, int[] len);

    /** Extended reset through the external port; the ATR and its length in len[0]; 0 or a result code. */
    public static native int sdkIccResetExtT(int slot, int opt1, int opt2, byte[] atr, int[] len);

    /** Sends apduLen bytes of apdu to the contact card; the response (SW1 SW2 last) and its length in len[0]; 0 or a result code. */
    public static native int sdkIccExchangeAPDU(int slot, byte[] apdu, int apduLen, byte[] rsp, int[] len);

    /** APDU exchange through the external port; the response and its length in len[0]; 0 or a result code. */
    public static native int sdkIccExchangeAPDUT(int slot, byte[] apdu, int apduLen, byte[] rsp, int[] len);

    /** Switches the contactless field on; 0 or a result code. */
    public static native int sdkRfPowerOn();

    /** Switches the contactless field off; 0 or a result code. */
    public static native int sdkRfPowerDown();

    /** Waits for the card to leave the field; 0 or a result code. */
    public static native int sdkRfMoveCard();

    /** Switches the identity-card reader on; 0 or a result code. */
    public static native int sdkIDCardPowerOn();

    /** Halts the identity card; 0 or a result code. */
    public static native int sdkIDCardHalt();

    /** Switches the identity-card reader off; 0 or a result code. */
    public static native int sdkIDCardPowerOff();

    /** Searches the field: type[0], uidLen[0] and up to 63 UID bytes, infoLen[0] and up to 63 info bytes; 0 or a result code. */
    public static native int sdkRfSearchCard(int mode, byte[] type, byte[] uidLen, byte[] uid, byte[] infoLen, byte[] info);

    /** Sends apduLen bytes of apdu to the contactless card; the response and its length in len[0]; 0 or a result code. */
    public static native int sdkRfExchangeAPDU(byte[] apdu, int apduLen, byte[] rsp, int[] len);

    /** Activates the contactless processor card; its ATS length in len[0] and the ATS; 0 or a result code. */
    public static native int sdkRfCpuReset(int[] len, byte[] ats);

    /** The 2-byte card type of the card in the field; 0 or a result code. */
    public static native int sdkCardType(byte[] type);

    /** The 10-byte identity-card UID; 0 or a result code. */
    public static native int sdkIDCardUid(byte[] uid);

    /** The identity card's reset answer (up to its first zero byte, at most 100 bytes); 0 or a result code. */
    public static native int sdkIDCardReset(byte[] out);

    /** The identity card's 1280 data bytes; 0 or a result code. */
    public static native int sdkIDCardReadData(byte[] out);

    /** Hands len bytes of card-emulation data to the SP; 0 or a result code. */
    public static native int sdkCardEmulationData(int len, byte[] data);

    /** Reads the Thai ID card's four fields (13, 209, 100, 18 bytes); 0 or the low 8 bits of the failure code. */
    public static native int sdkGetThailandIDInfo(int slot, byte[] field1, byte[] field2, byte[] field3, byte[] field4);

    /** Reads the four fields and the 5100-byte photograph; 0 or the low 8 bits of the failure code. */
    public static native int sdkGetThailandIDInfoWithPhoto(int slot, byte[] field1, byte[] field2, byte[] field3,
            byte[] field4, byte[] photo);

    // ---- Mifare Classic, Mifare Plus, NTAG (the card found by sdkRfSearchCard) ----

    /** Authenticates the block's sector with keyLen bytes of key (key type as the SP numbers it); 0 or a result code. */
    public static native int sdkMifVerifyKey(int keyType, int block, byte[] key, int keyLen);

    /** Reads a 16-byte block into out (at least 16 bytes); 0 or a result code. */
    public static native int sdkMifReadBlock(int block, byte[] out);

    /** Writes the first 16 bytes of data into a block; 0 or a result code. */
    public static native int sdkMifWriteBlock(int block, byte[] data);

    /** Runs a value operation (as the SP numbers them) with value on a value block; 0 or a result code. */
    public static native int sdkMifValueOperate(int block, int operation, int value);

    /** Reads a value block's value into value[0]; 0 or a result code. */
    public static native int sdkMifReadValue(int block, int[] value);

    /** Changes a 6-byte sector key (selectors as the SP numbers them); 0 or a result code. */
    public static native int sdkMifchangeKey(int selector1, int selector2, byte[] key);

    /** Mifare Plus personalisation write of two bytes; 0 or a result code. */
    public static native int sdkMfPlusWritePerso(byte[] data);

    /** Commits the Mifare Plus personalisation; 0 or a result code. */
    public static native int sdkMfPlusCommitPerso();

    /** Switches the Mifare Plus security level with 16 bytes of switch data; 0 or a result code. */
    public static native int sdkMfPlusSwitchLevel(int level, byte[] data);

    /** Mifare Plus first authentication with AES key number keyNo and a 16-byte key; 0 or a result code. */
    public static native int sdkMfPlusFirstAuthen(int keyNo, byte[] key);

    /** Reads count (0..192) blocks of 16 bytes from block on; out holds count x 16 bytes; 0 or a result code. */
    public static native int sdkMfPlusL3Read(int block, int count, byte[] out);

    /** Writes count bytes of data from block on; the card's answer replaces them on success; 0 or a result code. */
    public static native int sdkMfPlusL3Write(int block, int count, byte[] data);

    /** The 8-byte NTAG version; 0 or a result code. */
    public static native int sdkNtagVersion(byte[] out);

    /** Reads pages start..end (4 bytes each) into out, the byte count in len[0]; 0 or a result code. */
    public static native int sdkNtagFastRead(int start, int end, byte[] out, int[] len);

    /** Writes 4 bytes into an NTAG page; 0 or a result code. */
    public static native int sdkNtagFastWrite(int page, byte[] data);

    /** The 3-byte NTAG counter; 0 or a result code. */
    public static native int sdkNtagReadCnt(byte[] out);

    /** Presents the 4-byte NTAG password; 0 or a result code. */
    public static native int sdkNtagVerifyKey(byte[] pwd);

    /** Sets the NTAG protection bytes (as the SP numbers them); 0 or a result code. */
    public static native int sdkNtagKeyProtect(int first, int second);

    /** Sets a new 4-byte NTAG password; 0 or a result code. */
    public static native int sdkNtagChangeKey(byte[] pwd);

    // ---- DESFire (the card found by sdkRfSearchCard): 3-byte fields as int 0..0xFFFFFF, AIDs (3 bytes),
    // access rights (2) and values (4) as byte arrays in the card's order ----

    /** Native DESFire authentication with keyLen bytes of key; 0 or a result code. */
    public static native int sdkDesfireAuthenticate(int keyNo, byte[] key, int keyLen);

    /** Changes the key settings of the selected application or the card; 0 or a result code. */
    public static native int sdkDesfireChangeKeySettings(int settings);

    /** The 2 key-settings bytes; 0 or a result code. */
    public static native int sdkDesfireGetKeySettings(byte[] out);

    /** Changes key keyNo from the 16-byte oldKey to the 16-byte newKey; 0 or a result code. */
    public static native int sdkDesfireChangeKey(int keyNo, byte[] newKey, byte[] oldKey);

    /** The key version byte; 0 or a result code. */
    public static native int sdkDesfireGetKeyVersion(byte[] out);

    /** Creates an application; 0 or a result code. */
    public static native int sdkDesfireCreateApplication(byte[] aid, int keySettings, int keyCount);

    /** Deletes an application; 0 or a result code. */
    public static native int sdkDesfireDeleteApplication(byte[] aid);

    /** The application IDs (3 bytes each), their byte count in len[0]; 0 or a result code. */
    public static native int sdkDesfireGetApplicationIDs(byte[] out, int[] len);

    /** Selects an application (000000: the card); 0 or a result code. */
    public static native int sdkDesfireSelectApplication(byte[] aid);

    /** Erases every application; 0 or a result code. */
    public static native int sdkDesfireFormatPICC();

    /** The 28-byte version record; 0 or a result code. */
    public static native int sdkDesfireGetVersion(byte[] out);

    /** The file numbers of the application, their count in len[0]; 0 or a result code. */
    public static native int sdkDesfireGetFileIDs(byte[] out, int[] len);

    /** A file's settings, their length in len[0]; 0 or a result code. */
    public static native int sdkDesfireGetFileSettings(int file, byte[] out, int[] len);

    /** Changes a file's communication settings and access rights; 0 or a result code. */
    public static native int sdkDesfireChangeFileSettings(int file, int comm, byte[] rights);

    /** Creates a standard data file of size bytes; 0 or a result code. */
    public static native int sdkDesfireCreateStdDataFile(int file, int comm, byte[] rights, int size);

    /** Creates a backup data file of size bytes; 0 or a result code. */
    public static native int sdkDesfireCreateBackupDataFile(int file, int comm, byte[] rights, int size);

    /** Creates a value file; 0 or a result code. */
    public static native int sdkDesfireCreateValueFile(int file, int comm, byte[] rights, byte[] lower, byte[] upper,
            byte[] value, int limitedCredit);

    /** Creates a linear record file; 0 or a result code. */
    public static native int sdkDesfireCreateLinearRecordFile(int file, int comm, byte[] rights, int recordSize,
            int maxRecords);

    /** Creates a cyclic record file; 0 or a result code. */
    public static native int sdkDesfireCreateCyclicRecordFile(int file, int comm, byte[] rights, int recordSize,
            int maxRecords);

    /** Deletes a file; 0 or a result code. */
    public static native int sdkDesfireDeleteFile(int file);

    /** Reads length bytes (0: the whole file) from offset into out; 0 or a result code. */
    public static native int sdkDesfireReadData(int file, int offset, int length, byte[] out);

    /** Writes length bytes of data at offset; 0 or a result code. */
    public static native int sdkDesfireWriteData(int file, int offset, int length, byte[] data);

    /** The 4 value bytes of a value file; 0 or a result code. */
    public static native int sdkDesfireGetValue(int file, byte[] out);

    /** Credits a value file by the 4-byte value; 0 or a result code. */
    public static native int sdkDesfireCredit(int file, byte[] value);

    /** Debits a value file by the 4-byte value; 0 or a result code. */
    public static native int sdkDesfireDebit(int file, byte[] value);

    /** Limited credit of a value file; 0 or a result code. */
    public static native int sdkDesfireLimitedCredit(int file, byte[] value);

    /** Writes length bytes of data into the next record at offset; 0 or a result code. */
    public static native int sdkDesfireWriteRecord(int file, int offset, int length, byte[] data);

    /** Reads count records (0: all) from record first into out; 0 or a result code. */
    public static native int sdkDesfireReadRecords(int file, int first, int count, byte[] out);

    /** Empties a record file; 0 or a result code. */
    public static native int sdkDesfireClearRecordFile(int file);

    /** Commits the pending writes of backup, value and record files; 0 or a result code. */
    public static native int sdkDesfireCommitTransaction();

    /** Drops the pending writes; 0 or a result code. */
    public static native int sdkDesfireAbortTransaction();

    /** ISO authentication with keyLen bytes of key; 0 or a result code. */
    public static native int sdkDesfireAuthenticateISO(int keyNo, byte[] key, int keyLen);

    /** AES authentication with keyLen bytes of key; 0 or a result code. */
    public static native int sdkDesfireAuthenticateAES(int keyNo, byte[] key, int keyLen);

    /** EV2 first authentication (16-byte key) with capLen capability bytes (none when 0 or less); 0 or a result code. */
    public static native int sdkDesfireAuthenticateEV2First(int keyNo, byte[] key, int keyLen, int capLen, byte[] cap);

    /** EV2 following authentication; 0 or a result code. */
    public static native int sdkDesfireAuthenticateEV2NonFirst(int keyNo, byte[] key, int keyLen);

    /** Changes key keyNo to newKey (keyLen bytes, at most 255) with its version; 0 or a result code. */
    public static native int sdkDesfireChangeKeyExtend(int keyNo, byte[] newKey, byte[] oldKey, int keyLen,
            int keyVersion);

    /** The card's 3 free-memory bytes; 0 or a result code. */
    public static native int sdkDesfireFreeMem(byte[] out);

    /** The UID length in out[0] and the UID after it; 0 or a result code. */
    public static native int sdkDesfireGetCardUID(byte[] out);

    /** ReadData in communication mode mode (0 plain, 1 MACed, 3 enciphered); 0 or a result code. */
    public static native int sdkDesfireReadDataExtend(int file, int mode, int offset, int length, byte[] out);

    /** WriteData in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireWriteDataExtend(int file, int mode, int offset, int length, byte[] data);

    /** GetValue in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireGetValueExtend(int file, int mode, byte[] out);

    /** Credit in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireCreditExtend(int file, int mode, byte[] value);

    /** Debit in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireDebitExtend(int file, int mode, byte[] value);

    /** LimitedCredit in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireLimitedCreditExtend(int file, int mode, byte[] value);

    /** WriteRecord in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireWriteRecordExtend(int file, int mode, int offset, int length, byte[] data);

    /** ReadRecords in communication mode mode; 0 or a result code. */
    public static native int sdkDesfireReadRecordsExtend(int file, int mode, int first, int count, byte[] out);

    /** The printer's state: 0 ready, else -1400 - its status. */
    public static native int sdkPrnStatus();

    /** Print speed setting (one byte); 0 or a result code. */
    public static native int sdkPrnSetSpeed(int value);

    /** Alignment of text lines (0 left, 1 centre, 2 right on the virtual printer); 0 or a result code. */
    public static native int sdkPrnSetAlign(int value);

    /** Font size setting; 0 or a result code. */
    public static native int sdkPrnSetFontSize(int value);

    /** Extra dot rows after each text line; 0 or a result code. */
    public static native int sdkPrnSetRowGap(int value);

    /** Font library setting; 0 or a result code. */
    public static native int sdkPrnSetFontLib(int value);

    /** Print darkness setting; 0 or a result code. */
    public static native int sdkPrnSetGray(int value);

    /** Prints one line: text's bytes (GBK) up to a zero byte or the array's end, then a line feed; 0 or a result code. */
    public static native int sdkPrnStr(byte[] text);

    /** Prints len bytes of raster (48 bytes a dot row, 1 = black); 0, 123 for nothing, or a result code. */
    public static native int sdkPrnBitmap(byte[] data, int len);

    /** Prints lines rows of bpl bytes on the label printer, polling a busy printer up to waitAttempts times; 0, 123 or a result code. */
    public static native int sdkPrnBitmap2(int mode, byte[] data, int bpl, int lines, int waitAttempts);

    /** Feeds the paper by distance dot rows (the 203-dpi head's raster lines, 8 a millimetre); 0 or a result code. */
    public static native int sdkPrnPaperForward(int distance);

    /** Feeds the label printer to the next label; 0 or a result code. */
    public static native int sdkLocationkFeed();

    /** Feeds the label printer forward; 0 or a result code. */
    public static native int sdkForwardFeed(int distance);

    /** Feeds the label printer back; 0 or a result code. */
    public static native int sdkBackFeed(int distance);

    /** Selects the printer; 0 or a result code. */
    public static native int sdkSelectPrnId(int id);

    /** Sets the printer type; 0 or a result code. */
    public static native int sdkSetPrnType(int type);

    /** Sets the label length; 0 or a result code. */
    public static native int sdkSetLabelLength(int length);

    /** Cuts the paper, ending the page; mode goes to the printer module unchanged (0 as the tool sends); 0 or a result code. */
    public static native int sdkPrnCutter(int mode);

    /** Opens the cash drawer; 0 or a result code. */
    public static native int sdkOpenBox();

    /** Lets a paused print job go on; 0 or a result code. */
    public static native int sdkContinuePrint();

    /** The cover state in cover[0]; 0 or a result code. */
    public static native int sdkPrnGetCoverStatus(byte[] cover);

    /** The printer's 4 info bytes; 0 or a result code. */
    public static native int sdkPrnGetInfo(byte[] info);

    /** Shows the idle screen; 0 or a result code. */
    public static native int sdkLCDMainScreen();

    /** Shows an amount (in hundredths on the virtual display); 0 or a result code. */
    public static native int sdkLCDAmount(int amount);

    /** Shows len bytes of data as a QR code; 0 or a result code. */
    public static native int sdkLCDQRCodeShow(int param, int len, byte[] data);

    /** Shows text (GBK, up to a zero byte or the array's end) at row value1, column value2, size value3; 0 or a result code. */
    public static native int sdkLCDStrShow(int value1, int value2, byte[] text, int value3);

    /** Shows a bitmap of len bytes; 0 or a result code. */
    public static native int sdkLCDBitmapShow(int len, byte[] data);

    /** The display's 4 info bytes; 0 or a result code. */
    public static native int sdkGetLcdInfo(byte[] info);

    /** Stores len bytes of a picture at offset in the SP's picture memory; 0 or a result code. */
    public static native int sdkLcdBitPackage(int offset, byte[] data, int len);

    /** Starts showing the picture memory; 0 or a result code. */
    public static native int sdkLcdStartShow(int mode);

    /** Starts (mode 1) or stops (0) the slide show; 0 or a result code. */
    public static native int sdkImageSlideShow(int mode, int interval);

    /** Sets the display's clock from 7 bytes; 0 or a result code. */
    public static native int sdkUpdateClock(byte[] clock);
    // ---- PIN pad: keys, ciphers, DUKPT and PIN entry ------------------------------------------

    /** Resets the PIN pad; 0 or a result code. */
    public static native int sdkPadInit();

    /** 8 random bytes from the PIN pad; 0 or a result code. */
    public static native int sdkPadRandom(byte[] out);

    /** Sets the PIN pad's algorithm mode; 0 or a result code. */
    public static native int sdkPadSetAlgorithmMode(int mode);

    /** Loads a master key (at most 255 bytes) into slot index; 0 or a result code. */
    public static native int sdkPadUpMastKey(int index, byte[] key, int len);

    /** Loads an enciphered master key; 0 or a result code. */
    public static native int sdkPadUpEncrypedMastKey(int index, byte[] key, int len, int option);

    /** Loads the three working keys enciphered under the slot's master key (length 0 keeps one); 0 or a result code. */
    public static native int sdkPadUpWorkKey(int index, byte[] key1, int len1, byte[] key2, int len2, byte[] key3, int len3);

    /** Loads an enciphered data key; 0 or a result code. */
    public static native int sdkPadUpEncryptKey(int index, byte[] key, int len, int option);

    /** MAC of len bytes of data; out receives the MAC bytes the SP returned (as many as out holds); 0 or a result code. */
    public static native int sdkPadMac(int index, int mode, byte[] data, int len, byte[] out);

    /** Enciphers or deciphers len bytes; out receives len bytes; 0 or a result code. */
    public static native int sdkPadEncryptData(int index, int mode, int len, byte[] data, byte[] out);

    /** Track text of 17..128 characters with its middle digits enciphered; out receives the text; 0 or a result code. */
    public static native int sdkPadEncryptTrackData(int index, int ignored, byte[] text, int len, byte[] out);

    /** Loads a DUKPT initial key and its 10-byte KSN; 0 or a result code. */
    public static native int sdkDownLoadDukptKey(int index, int len, byte[] key, byte[] ksn);

    /** DUKPT MAC (8 bytes) and KSN (10); 0 or a result code. */
    public static native int sdkDukptMac(int index, int mode, byte[] data, int len, byte[] mac, byte[] ksn);

    /** DUKPT data cipher: out receives len rounded up to 8, ksn 10 bytes; 0 or a result code. */
    public static native int sdkPadEncrypedDukptKey(int index, int mode, byte[] data, int len, byte[] out, byte[] ksn);

    /** SM4: mode 0 takes 6 bytes and gives 8, other modes 16 and 16; 0 or a result code. */
    public static native int sdkPadSM4Encrypt(int mode, byte[] data, byte[] out);

    /** Starts PIN entry on the SP's keypad; 0 or a result code. */
    public static native int sdkPadInputPin(int p1, int p2, int p3, int p4);

    /** The 10-byte keypad layout; 0 or a result code. */
    public static native int sdkPadShowPINRandNum(byte[] out);

    /** Sets the keypad layout; 0 or a result code. */
    public static native int sdkPadSetPINIndex(byte[] data, int count);

    /** Ends PIN entry; 0 or a result code. */
    public static native int sdkPadInputCancel();

    /** The last key value (a digit shows as '*'); 0 or a result code. */
    public static native int sdkPadKeyValueRead(byte[] out);

    /** The enciphered PIN block (8 bytes) for the PAN text (zero-terminated within the array); 0 or a result code. */
    public static native int sdkPedInputPin(int keyIndex, byte[] pan, int p3, int p4, byte[] out);

    /** Offline plaintext PIN: the card's two status bytes; 0 or a result code. */
    public static native int sdkPedOfflinePlaintextPin(int param, byte[] out);

    /** Offline enciphered PIN with the card's 8-byte challenge and key data; 0 or a result code. */
    public static native int sdkPedOfflineCiperPin(int param, byte[] challenge, byte[] key, int len, byte[] out);

    /** DUKPT PIN block (8 bytes) and KSN (10); panLen counts one more than the PAN's digits; 0 or a result code. */
    public static native int sdkPedDukptGetOnlinePin(int keyIndex, int p4, int panLen, byte[] pan, int p5, byte[] block, byte[] ksn);

    /** Starts PIN entry with a 32-bit timeout; 0 or a result code. */
    public static native int sdkExStartPinPadEntry(int p1, int p2, int p3, int p4);

    // ---- Memory cards in the contact slots: the slot first; addresses and lengths as int ----

    /** Powers and sets up an AT24Cxx card; 0 or a result code. */
    public static native int sdkAt24xxInit(int slot);

    /** Reads len (0..3087) bytes at addr (0..65535) of an AT24Cxx card of the given type; 0 or a result code. */
    public static native int sdkAt24xxReadData(int slot, int type, int addr, int len, byte[] out);

    /** Writes len bytes of data at addr of an AT24Cxx card; 0 or a result code. */
    public static native int sdkAt24xxWriteData(int slot, int type, int addr, int len, byte[] data);

    /** Powers and sets up an AT88SC102 card; 0 or a result code. */
    public static native int sdkAt88sc102Init(int slot);

    /** Presents the 2-byte security code; 0 or a result code. */
    public static native int sdkAt88sc102VerifyKey(int slot, byte[] key);

    /** Reads len (0..255) bytes at addr (0..255); 0 or a result code. */
    public static native int sdkAt88sc102ReadData(int slot, int addr, int len, byte[] out);

    /** Erase before personalisation with 2 bytes; 0 or a result code. */
    public static native int sdkAt88sc102BefPersonaldErase(int slot, byte[] data);

    /** Erases application zone 1 with its 6-byte erase key; 0 or a result code. */
    public static native int sdkAt88sc102EraseApData1(int slot, byte[] key);

    /** Erases application zone 2 with its 4-byte erase key; 0 or a result code. */
    public static native int sdkAt88sc102EraseApData2(int slot, int selector, byte[] key);

    /** Writes len bytes of data at addr; 0 or a result code. */
    public static native int sdkAt88sc102WriteData(int slot, int addr, int len, byte[] data);

    /** Changes a key: zone '0' 2 bytes, '1' 6 bytes, '2' 4 bytes; -1 for another zone; 0 or a result code. */
    public static native int sdkAt88sc102ChangeKey(int slot, int zone, byte[] key);

    /** Personalisation byte; 0 or a result code. */
    public static native int sdkAt88sc102Personal(int slot, int value);

    /** Blows a fuse; 0 or a result code. */
    public static native int sdkAt88sc102Fuse(int slot, int value);

    /** Powers and sets up an AT88SC153 card; 0 or a result code. */
    public static native int sdkAt88sc153Init(int slot);

    /** Presents a zone's 3-byte password; 0 or a result code. */
    public static native int sdkAt88sc153VerifyKey(int slot, int zone, byte[] key);

    /** Reads len (0..255) bytes at addr of a zone; 0 or a result code. */
    public static native int sdkAt88sc153ReadData(int slot, int zone, int addr, int len, byte[] out);

    /** Writes len bytes of data at addr of a zone; 0 or a result code. */
    public static native int sdkAt88sc153WriteData(int slot, int zone, int addr, int len, byte[] data);

    /** The 3 fuse bytes; 0 or a result code. */
    public static native int sdkAt88sc153ReadFuse(int slot, byte[] out);

    /** Blows the next fuse; 0 or a result code. */
    public static native int sdkAt88sc153WriteFuse(int slot);

    /** Starts the authentication with 8 bytes; 0 or a result code. */
    public static native int sdkAt88sc153AuthenticationInit(int slot, byte[] data);

    /** Completes the authentication with 8 bytes; 0 or a result code. */
    public static native int sdkAt88sc153Authentication(int slot, byte[] data);

    /** Changes a zone's 3-byte password; 0 or a result code. */
    public static native int sdkAt88sc153ChangeKey(int slot, int zone, byte[] key);

    /** Powers and sets up an AT88SC1604 card; 0 or a result code. */
    public static native int sdkAt88sc1604Init(int slot);

    /** Presents a zone's 2-byte code (zone 0..65535); 0 or a result code. */
    public static native int sdkAt88sc1604VerifyKey(int slot, int zone, byte[] key);

    /** Reads len (0..2047) bytes at addr (0..65535); 0 or a result code. */
    public static native int sdkAt88sc1604ReadData(int slot, int addr, int len, byte[] out);

    /** Writes len bytes of data at addr; 0 or a result code. */
    public static native int sdkAt88sc1604WriteData(int slot, int addr, int len, byte[] data);

    /** Erases len bytes at addr; 0 or a result code. */
    public static native int sdkAt88sc1604EraseData(int slot, int addr, int len);

    /** Changes a zone's 2-byte code; 0 or a result code. */
    public static native int sdkAt88sc1604ChangeKey(int slot, int zone, byte[] key);

    /** Personalisation byte of an AT88SC1604 card (the name has a doubled s); 0 or a result code. */
    public static native int ssdkAt88sc1604Personal(int slot, int value);

    /** Powers and sets up an AT88SC1608 card; 0 or a result code. */
    public static native int sdkAt88sc1608Init(int slot);

    /** Presents a zone's 3-byte password; 0 or a result code. */
    public static native int sdkAt88sc1608VerifyKey(int slot, int zone, byte[] key);

    /** Reads len bytes at addr of a zone; a length whose low byte is 0 reads 256 bytes; 0 or a result code. */
    public static native int sdkAt88sc1608ReadData(int slot, int zone, int addr, int len, byte[] out);

    /** Writes len bytes (256 when its low byte is 0) at addr of a zone; 0 or a result code. */
    public static native int sdkAt88sc1608WriteData(int slot, int zone, int addr, int len, byte[] data);

    /** The 3 fuse bytes; 0 or a result code. */
    public static native int sdkAt88sc1608ReadFuse(int slot, byte[] out);

    /** Blows the next fuse; 0 or a result code. */
    public static native int sdkAt88sc1608WriteFuse(int slot);

    /** Starts the authentication with 8 bytes; 0 or a result code. */
    public static native int sdkAt88sc1608AuthenticationInit(int slot, byte[] data);

    /** Completes the authentication with 8 bytes; 0 or a result code. */
    public static native int sdkAt88sc1608Authentication(int slot, byte[] data);

    /** Changes a zone's 3-byte password; 0 or a result code. */
    public static native int sdkAt88sc1608ChangeKey(int slot, int zone, byte[] key);

    /** Powers and sets up an SLE4428 card; 0 or a result code. */
    public static native int sdkSle4428Init(int slot);

    /** Presents the 2-byte programmable security code; 0 or a result code. */
    public static native int sdkSle4428VerifyKey(int slot, byte[] code);

    /** Reads len (0..3087) bytes at addr (0..65535); 0 or a result code. */
    public static native int sdkSle4428ReadData(int slot, int addr, int len, byte[] out);

    /** Writes len bytes of data at addr; 0 or a result code. */
    public static native int sdkSle4428WriteData(int slot, int addr, int len, byte[] data);

    /** Reads len protection bits (one byte each) from addr; 0 or a result code. */
    public static native int sdkSle4428ReadPerso(int slot, int addr, int len, byte[] out);

    /** Writes len bytes at addr and protects them; 0 or a result code. */
    public static native int sdkSle4428WriteDataWithPerso(int slot, int addr, int len, byte[] data);

    /** Changes the 2-byte security code; 0 or a result code. */
    public static native int sdkSle4428ChangeKey(int slot, byte[] code);

    /** The error counter and the two code bytes; 0 or a result code. */
    public static native int sdkSle4428ReadErrCounterAndKey(int slot, byte[] out);

    /** Powers and sets up an SLE4442 card; 0 or a result code. */
    public static native int sdkSle4442Init(int slot);

    /** Presents the 3-byte programmable security code; 0 or a result code. */
    public static native int sdkSle4442VerifyKey(int slot, byte[] code);

    /** Reads len bytes at addr; a length whose low byte is 0 reads 256 bytes; 0 or a result code. */
    public static native int sdkSle4442ReadData(int slot, int addr, int len, byte[] out);

    /** Writes len bytes (256 when its low byte is 0) at addr; 0 or a result code. */
    public static native int sdkSle4442WriteData(int slot, int addr, int len, byte[] data);

    /** The 32 protection bytes; 0 or a result code. */
    public static native int sdkSle4442ReadPerso(int slot, byte[] out);

    /** Writes len bytes at addr (0..31) and protects them; 0 or a result code. */
    public static native int sdkSle4442WritePerso(int slot, int addr, int len, byte[] data);

    /** Changes the 3-byte security code; 0 or a result code. */
    public static native int sdkSle4442ChangeKey(int slot, byte[] code);

    /** The error counter and the three code bytes; 0 or a result code. */
    public static native int sdkSle4442ReadErrCounterAndKey(int slot, byte[] out);
    // ---- magnetic stripe, MPOS card session, BLE pay ------------------------------------------

    /** Enables the magnetic stripe head; 0 or a result code. */
    public static native int sdkMagOpen();

    /** Disables the head; 0 unless the transport could not be closed. */
    public static native int sdkMagClose();

    /** 0 when a card has been swiped. */
    public static native int sdkMagIfBrush();

    /** Discards a captured swipe; 0 or a result code. */
    public static native int sdkMagClearData();

    /** One byte per track and each track's text (without sentinels); 0 or a result code. */
    public static native int sdkMagReadData(byte[] b1, byte[] track1, byte[] b2, byte[] track2, byte[] b3, byte[] track3);

    /** PAN and expiry texts, track 2 and 3 lengths (one byte each) and bytes, optionally re-enciphered; 0 or a result code. */
    public static native int sdkMagReadEncryptData(byte[] pan, byte[] expiry, byte[] track2Len, byte[] track2, byte[] track3Len, byte[] track3, int encrypt, int keyIndex);

    /** PAN and expiry texts from track texts the caller holds; 0 or a result code. */
    public static native int sdkMagParseData(byte[] track1, byte[] track2, byte[] track3, byte[] pan, byte[] expiry);

    /** Starts the SP's card search; type[0] the card type found; 0 or -s. */
    public static native int sdkSearchCard(int s1, int s2, int s3, byte[] type);

    /** Abandons the card search; 0 or -s. */
    public static native int sdkCancelSearch();

    /** The tags the session collects; 0 or -s. */
    public static native int sdkSetTags(int count, byte[] tags);

    /** One tag's value (len[0] its length); 0 or -s. */
    public static native int sdkGetTagValue(byte[] tag, byte[] value, byte[] len);

    /** Runs the card processing with the amount and the 7-byte date and time; 0 or -s. */
    public static native int sdkEmvPro(int sel, int amount, byte[] dateTime, int option);

    /** The card number (len[0] its digits); 0 or -s. */
    public static native int sdkGetCardNo(int sel, byte[] len, byte[] number);

    /** The field 55 data (len[0] its length); 0 or -s. */
    public static native int sdkGet55Filed(int sel, int[] len, byte[] data);

    /** The track data (len[0] its length); 0 or -s. */
    public static native int sdkGetTrack(int sel, byte[] len, byte[] data);

    /** Closes the session's PIN pad; 0 or -s. */
    public static native int sdkPadClose();

    /** Switches the BLE pay module on; 0 or -s. */
    public static native int sdkBlePayOpen();

    /** Switches the BLE pay module off; 0 or -s. */
    public static native int sdkBlePayClose();
}
