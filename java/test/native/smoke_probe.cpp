// Native side of the JVM smoke test: calls into the real libraries from a JNI method.
#include <jni.h>

#include "tarvix/debug.h"

extern "C" JNIEXPORT void JNICALL Java_com_pos_base_NativeSmokeTest_logLine(JNIEnv* env, jclass, jint level,
                                                                            jstring text) {
    const char* utf = env->GetStringUTFChars(text, nullptr);
    sdkShowLog(level);
    sdkDebug("%s", utf);
    env->ReleaseStringUTFChars(text, utf);
}
