/*
 * Keeps each voice group as a doubly linked list of nodes taken from a shared fixed pool, with the
 * newest member at the head. The pool links its 64 nodes into a free list at construction, and
 * take and give pop and push that list. add links the new node first and, once the group is over
 * its limit, cuts one older member. remove unlinks a node and returns it to the pool.
 */
#include "padrack/VoiceGroup.h"

#include "padrack/Voice.h"

namespace plug {

GroupNodePool::GroupNodePool() {
    for (GroupNode& node : nodes_) give(&node);
}

GroupNode* GroupNodePool::take() {
    GroupNode* node = free_;
    if (!node) return nullptr;
    free_ = node->next;
    --freeCount_;
    *node = GroupNode();
    return node;
}

void GroupNodePool::give(GroupNode* node) {
    if (!node) return;
    *node = GroupNode();
    node->next = free_;
    free_ = node;
    ++freeCount_;
}

GroupNode* VoiceGroup::add(Voice* voice) {
    if (!pool_) return nullptr;
    GroupNode* node = pool_->take();
    if (!node) return nullptr;
    node->voice = voice;
    ++count_;
    if (count_ > limit_) {
        // The walk goes from the oldest member towards the newest and cuts at most one member per
        // add.
        for (GroupNode* member = oldest_; member; member = member->prev) {
            if (member->stopping) continue;
            member->stopping = true;
            // A false answer from stop() means the voice cannot fade out, so its node leaves the
            // group at once.
            if (member->voice != voice && !member->voice->stop()) remove(member);
            break;
        }
    }
    // The new node is linked only after the cut, so the walk above can never reach it.
    node->next = newest_;
    if (newest_) newest_->prev = node;
    newest_ = node;
    if (!oldest_) oldest_ = node;
    return node;
}

void VoiceGroup::remove(GroupNode* node) {
    if (!node || !pool_) return;
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        newest_ = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        oldest_ = node->prev;
    }
    if (count_ > 0) --count_;
    pool_->give(node);
}

void VoiceGroup::reset() {
    GroupNode* node = newest_;
    while (node) {
        GroupNode* older = node->next;
        if (pool_) pool_->give(node);
        node = older;
    }
    newest_ = oldest_ = nullptr;
    count_ = 0;
}

}  // namespace plug
