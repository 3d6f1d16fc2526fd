// Voice groups: sets of sounding voices with a voice limit, such as a closed
// and an open hi-hat that cut each other off. All groups share one pool of
// list nodes, so joining a group never allocates. Audio thread, except
// reset and the limits, which the kit loader sets while no render runs.
#pragma once

#include <array>
#include <cstdint>

namespace plug {

class Voice;

struct GroupNode {
    Voice* voice = nullptr;
    GroupNode* prev = nullptr;  // towards the newest member
    GroupNode* next = nullptr;  // towards the oldest member; the free list's link
    bool stopping = false;
};

class GroupNodePool {
public:
    static constexpr int32_t kNodeCount = 64;

    GroupNodePool();
    GroupNodePool(const GroupNodePool&) = delete;
    GroupNodePool& operator=(const GroupNodePool&) = delete;

    // A free node, or null when all are in use.
    GroupNode* take();
    void give(GroupNode* node);
    int32_t freeCount() const { return freeCount_; }

private:
    std::array<GroupNode, kNodeCount> nodes_;
    GroupNode* free_ = nullptr;
    int32_t freeCount_ = 0;
};

class VoiceGroup {
public:
    static constexpr int32_t kInitialLimit = 128;

    void attachPool(GroupNodePool* pool) { pool_ = pool; }

    // Puts `voice` first. When the group then holds more than `limit`
    // members, its oldest member not yet stopping is asked to stop. Answers
    // the voice's node, or null when the pool is empty (the voice then plays
    // outside the group).
    GroupNode* add(Voice* voice);
    void remove(GroupNode* node);
    // Returns every node to the pool.
    void reset();

    int32_t count() const { return count_; }
    int32_t limit() const { return limit_; }
    void setLimit(int32_t limit) { limit_ = limit; }
    const GroupNode* newest() const { return newest_; }
    const GroupNode* oldest() const { return oldest_; }

private:
    GroupNodePool* pool_ = nullptr;
    GroupNode* newest_ = nullptr;
    GroupNode* oldest_ = nullptr;
    int32_t limit_ = kInitialLimit;
    int32_t count_ = 0;
};

}  // namespace plug
