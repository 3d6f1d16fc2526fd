// Hand-over of a processing engine between the UI thread, which builds and
// replaces it, and the audio thread, which uses it. The audio thread marks
// itself busy before it looks whether the gate is open; the UI thread closes
// the gate and waits for a running call to end before it touches the engine.
// Both sides use sequentially consistent order, so one of them always sees
// the other: the engine is never replaced under a running call.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace plug {

class EngineGate {
public:
    // UI thread: from its return on no audio call uses the engine until open().
    void closeAndWait() {
        open_.store(false, std::memory_order_seq_cst);
        while (busy_.load(std::memory_order_seq_cst)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // UI thread: the engine is complete; audio calls may use it from now on.
    void open() { open_.store(true, std::memory_order_seq_cst); }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

    // Audio thread: true when the engine may be used, and leave() must follow.
    bool enter() {
        busy_.store(true, std::memory_order_seq_cst);
        if (open_.load(std::memory_order_seq_cst)) return true;
        busy_.store(false, std::memory_order_release);
        return false;
    }
    // Audio thread: the engine is free for the UI thread again.
    void leave() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> open_{false};
    std::atomic<bool> busy_{false};
};

}  // namespace plug
