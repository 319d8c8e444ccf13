// Entry points of the SP link: device exchange, raw UART/SPI/USB access, external port,
// Bluetooth printer pass-through, serial ports and the QR scanner.
#include "jni/bridge.h"
#include "link/frame.h"

namespace {
constexpr jint kRawMax = 4096;  // largest raw UART/SPI read the bridge takes
constexpr std::size_t kRecvBuf = 3096;
constexpr std::size_t kNodeName = 64;
constexpr jint kCmdBytes = 2;
}  // namespace

JNI_ENTRY(sdkDeviceOpen, (ignored, port, rate), jint ignored, jint port, jint rate) {
    (void)ignored;
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkDeviceOpen(static_cast<u32>(port), static_cast<u32>(rate)); });
}

JNI_ENTRY(sdkDeviceClose, (port), jint port) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDeviceClose(static_cast<u32>(port)); });
}

JNI_ENTRY(sdkDeviceSendData, (ignored, jCmd, jData, len), jint ignored, jbyteArray jCmd, jbyteArray jData, jint len) {
    (void)ignored;
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes cmd(env, jCmd);
        jni::InBytes data(env, jData);
        if (!cmd.holds(kCmdBytes) || !data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkDeviceSendData(cmd.data(), data.data(), static_cast<u32>(len));
    });
}

JNI_ENTRY(sdkDeviceRecvData, (ignored, jOut, timeout), jint ignored, jbyteArray jOut, jint timeout) {
    (void)ignored;
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kRecvBuf> out(env, jOut);
        return jni::copyCount(sdkDeviceRecvData(out.data(), static_cast<u32>(timeout)), out);
    });
}

JNI_ENTRY(sdkUartOpen, (port, rate), jint port, jint rate) {
    return jni::run(env, method, jni::kLocal,
                    [&] { return sdkUartOpen(static_cast<u32>(port), static_cast<u32>(rate)); });
}

JNI_ENTRY(sdkUartClose, (port), jint port) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkUartClose(static_cast<u32>(port)); });
}

JNI_ENTRY(sdkUartClear, (port), jint port) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkUartClear(static_cast<u32>(port)); });
}

JNI_ENTRY(sdkUartSend, (port, jData, len), jint port, jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkUartSend(static_cast<u32>(port), data.data(), static_cast<u32>(len));
    });
}

JNI_ENTRY(sdkUartRecv, (port, jOut, size), jint port, jbyteArray jOut, jint size) {
    return jni::run(env, method, jni::kLocal, [&] {
        if (size < 0 || size > kRawMax) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<kRawMax> out(env, jOut);
        return jni::copyCount(sdkUartRecv(static_cast<u32>(port), out.data(), static_cast<u32>(size)), out);
    });
}

JNI_ENTRY(sdkSetUartSpeed, (rate), jint rate) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkSetUartSpeed(static_cast<u32>(rate)); });
}

JNI_ENTRY(sdkSetUartName, (jName), jbyteArray jName) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::Text<kNodeName> name(env, jName);
        return name.ok() ? sdkSetUartName(name.c_str()) : static_cast<s32>(SDK_PARAMERR);
    });
}

JNI_ENTRY(sdkSpiOpen, (jNode, mode, clock), jbyteArray jNode, jint mode, jint clock) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::Text<kNodeName> node(env, jNode);
        if (!node.ok()) return static_cast<s32>(SDK_PARAMERR);
        return sdkSpiOpen(node.c_str(), static_cast<u8>(mode), static_cast<u32>(clock));
    });
}

JNI_ENTRY(sdkSpiSend, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkSpiSend(data.data(), static_cast<u32>(len));
    });
}

JNI_ENTRY(sdkSpiRecv, (jOut, size), jbyteArray jOut, jint size) {
    return jni::run(env, method, jni::kLocal, [&] {
        if (size < 0 || size > kRawMax) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<kRawMax> out(env, jOut);
        return jni::copyCount(sdkSpiRecv(out.data(), static_cast<u32>(size)), out);
    });
}

JNI_ENTRY(sdkSpiClose, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkSpiClose(); });
}

JNI_ENTRY(sdkLibUsbOpen, (ignored, vid, pid), jint ignored, jint vid, jint pid) {
    return jni::run(env, method, jni::kLocal, [&] {
        return sdkLibUsbOpen(static_cast<u32>(ignored), static_cast<u16>(vid), static_cast<u16>(pid));
    });
}

JNI_ENTRY(sdkSysGetTimer, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return static_cast<s32>(sdkSysGetTimer()); });
}

JNI_ENTRY(sdkSysGetTimerEnd, (start, limit), jint start, jint limit) {
    return jni::run(env, method, jni::kLocal,
                    [&] { return sdkSysGetTimerEnd(static_cast<u32>(start), static_cast<u32>(limit)); });
}

// ---- external port ----------------------------------------------------------------------------

JNI_ENTRY(sdkSetExternalPort, (enable, port), jint enable, jint port) {
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkSetExternalPort(static_cast<u8>(enable), static_cast<u8>(port)); });
}

JNI_ENTRY(sdkExternalPortSend, (len, jData), jint len, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkExternalPortSend(static_cast<u32>(len), data.data());
    });
}

JNI_ENTRY(sdkExternalPortRcv, (jLen, jOut), jintArray jLen, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutInt len(env, jLen);
        jni::OutBytes<sp::kMsgBuf> out(env, jOut);
        if (!jni::fitAll({len.copy()})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkExternalPortRcv(len.ptr(), out.data());
        return jni::copyBack(ret, len.copy(), out.first(len.value()));
    });
}

JNI_ENTRY(sdkBluePri, (len, jData), jint len, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkBluePri(static_cast<u32>(len), data.data());
    });
}

// ---- serial ports and the QR scanner ------------------------------------------------------------

JNI_APP_ENTRY(openSerialPort, (jNode, speed), jbyteArray jNode, jint speed) {
    return jni::run(env, method, jni::kNoLock, [&] {
        jni::Text<kNodeName> node(env, jNode);
        return node.ok() ? openSerialPort(node.c_str(), static_cast<u32>(speed)) : static_cast<s32>(SDK_PARAMERR);
    });
}

JNI_APP_ENTRY(closeSerialPort, (fd), jint fd) {
    return jni::run(env, method, jni::kLocal, [&] { return closeSerialPort(fd); });
}

JNI_APP_ENTRY(readSerialPort, (fd, jOut, size), jint fd, jbyteArray jOut, jint size) {
    return jni::run(env, method, jni::kLocal, [&] {
        if (size < 0) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<jni::kOut> out(env, jOut);
        u32 n = static_cast<u32>(size) < jni::kOut ? static_cast<u32>(size) : static_cast<u32>(jni::kOut);
        return jni::copyCount(readSerialPort(fd, out.data(), n), out);
    });
}

JNI_APP_ENTRY(writeSerialPort, (fd, jData, len), jint fd, jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return writeSerialPort(fd, data.data(), static_cast<u32>(len));
    });
}

JNI_APP_ENTRY(sdkQRScanConnect, ()) {
    return jni::run(env, method, jni::kNoLock, [&] { return sdkQRScanConnect(); });
}

JNI_APP_ENTRY(sdkQRScanDisConnect, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkQRScanDisconnect(); });
}

JNI_APP_ENTRY(sdkQRScaReadData, (jOut, size), jbyteArray jOut, jint size) {
    return jni::run(env, method, jni::kLocal, [&] {
        if (size < 0) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<jni::kOut> out(env, jOut);
        u32 n = static_cast<u32>(size) < jni::kOut ? static_cast<u32>(size) : static_cast<u32>(jni::kOut);
        return jni::copyCount(sdkQRScanRead(out.data(), n), out);
    });
}

JNI_APP_ENTRY(sdkQRScaSendData, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkQRScanSend(data.data(), static_cast<u32>(len));
    });
}
