// Native side of the JVM tests' virtual SP: the simulator in the JVM process, on a pty under a
// temporary sysroot (connect mode 1) and behind a loopback socket for the Java host channel.
#include <jni.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simcards/readers.h"
#include "spsim/endpoints.h"
#include "spsim/sim.h"

namespace {

struct VirtualSp {
    spsim::Sim sim;
    std::unique_ptr<spsim::PtyEndpoint> pty;
    std::unique_ptr<spsim::HostSocketEndpoint> channel;
};

VirtualSp* gSp = nullptr;

// Cards by name: the ready-made kinds, and Thai ID cards that accept no class byte or only 04.
std::shared_ptr<simcards::Card> makeTestCard(const std::string& kind) {
    if (kind == "thaiid-refusing" || kind == "thaiid-class04") {
        auto card = std::make_shared<simcards::ThaiIdCard>();
        card->acceptedClasses.clear();
        if (kind == "thaiid-class04") card->acceptedClasses.insert(0x04);
        return card;
    }
    return simcards::makeCard(kind);
}

std::string jstr(JNIEnv* env, jstring s) {
    const char* p = env->GetStringUTFChars(s, nullptr);
    std::string r = p != nullptr ? p : "";
    if (p != nullptr) env->ReleaseStringUTFChars(s, p);
    return r;
}

}  // namespace

extern "C" {

// Starts the virtual SP with <sysroot>/dev/ttyMT1 and sets TARVIX_SYSROOT; returns the host-channel
// endpoint "127.0.0.1:port", or null.
JNIEXPORT jstring JNICALL Java_com_pos_base_VirtualSp_start(JNIEnv* env, jclass, jstring jRoot) {
    if (gSp != nullptr) return nullptr;
    std::string root = jstr(env, jRoot);
    ::setenv("TARVIX_SYSROOT", root.c_str(), 1);
    auto* sp = new VirtualSp;
    sp->pty = std::make_unique<spsim::PtyEndpoint>(sp->sim, root + "/dev/ttyMT1");
    sp->channel = std::make_unique<spsim::HostSocketEndpoint>(sp->sim, 0);
    if (!sp->pty->ok() || !sp->channel->ok()) {
        delete sp;
        return nullptr;
    }
    gSp = sp;
    std::string ep = sp->channel->endpoint();
    return env->NewStringUTF(ep.c_str());
}

JNIEXPORT void JNICALL Java_com_pos_base_VirtualSp_useSysroot(JNIEnv* env, jclass, jstring jRoot) {
    ::setenv("TARVIX_SYSROOT", jstr(env, jRoot).c_str(), 1);
}

// Answers command cls/num with the given body (status byte first) from now on.
JNIEXPORT void JNICALL Java_com_pos_base_VirtualSp_answer(JNIEnv* env, jclass, jint cls, jint num, jbyteArray jBody) {
    if (gSp == nullptr) return;
    jsize n = env->GetArrayLength(jBody);
    spsim::Bytes body(static_cast<std::size_t>(n));
    env->GetByteArrayRegion(jBody, 0, n, reinterpret_cast<jbyte*>(body.data()));
    gSp->sim.on(static_cast<std::uint8_t>(cls), static_cast<std::uint8_t>(num),
                [body](spsim::Sim&, const spsim::Command&, spsim::Bytes& out) { out = body; });
}

// Request frames received so far.
JNIEXPORT jint JNICALL Java_com_pos_base_VirtualSp_requestCount(JNIEnv*, jclass) {
    return gSp != nullptr ? static_cast<jint>(gSp->sim.requestCount()) : 0;
}

// Makes the next n answers missing.
JNIEXPORT void JNICALL Java_com_pos_base_VirtualSp_dropAnswers(JNIEnv*, jclass, jint n) {
    if (gSp == nullptr) return;
    std::lock_guard<std::recursive_mutex> g(gSp->sim.mutex());
    gSp->sim.faults().drop = n;
}

// Puts a card of the named kind into contact slot 0..3, or into the field for slot -1; an empty
// kind takes the slot's card out (or clears the field). False for an unknown kind or slot.
JNIEXPORT jboolean JNICALL Java_com_pos_base_VirtualSp_insertCard(JNIEnv* env, jclass, jint slot, jstring jKind) {
    if (gSp == nullptr) return JNI_FALSE;
    std::string kind = jstr(env, jKind);
    std::shared_ptr<simcards::Card> card = kind.empty() ? nullptr : makeTestCard(kind);
    if (!kind.empty() && !card) return JNI_FALSE;
    std::lock_guard<std::recursive_mutex> g(gSp->sim.mutex());
    if (slot < 0) {
        auto& field = gSp->sim.state<simcards::RfField>();
        field.clear();
        if (card) field.insert(card);
        return JNI_TRUE;
    }
    auto& slots = gSp->sim.state<simcards::ContactSlots>();
    if (slots.at(static_cast<std::uint8_t>(slot)) == nullptr) return JNI_FALSE;
    slots.insert(static_cast<std::uint8_t>(slot), card);
    return JNI_TRUE;
}

// The next n contact-card resets answer SP status `status` without an ATR.
JNIEXPORT void JNICALL Java_com_pos_base_VirtualSp_failResets(JNIEnv*, jclass, jint n, jint status) {
    if (gSp == nullptr) return;
    std::lock_guard<std::recursive_mutex> g(gSp->sim.mutex());
    auto& failing = gSp->sim.state<simcards::ContactSlots>().resetStatus;
    failing.clear();
    failing.insert(failing.end(), static_cast<std::size_t>(n < 0 ? 0 : n), static_cast<std::uint8_t>(status));
}

// The last request's command and data (cls, num, data...), or null before any request.
JNIEXPORT jbyteArray JNICALL Java_com_pos_base_VirtualSp_lastRequest(JNIEnv* env, jclass) {
    if (gSp == nullptr) return nullptr;
    std::vector<spsim::Bytes> all = gSp->sim.requests();
    spsim::Command c;
    if (all.empty() || !spsim::parseRequest(all.back(), &c)) return nullptr;
    spsim::Bytes out{c.cls, c.num};
    out.insert(out.end(), c.data.begin(), c.data.end());
    jbyteArray a = env->NewByteArray(static_cast<jsize>(out.size()));
    if (a != nullptr)
        env->SetByteArrayRegion(a, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
    return a;
}
}
