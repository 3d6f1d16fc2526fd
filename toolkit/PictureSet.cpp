/*
 * Loads one Picture per identifier of a range and holds one reference to each, released in the
 * destructor. Lookups map an identifier to its offset from the first one.
 */
#include "toolkit/PictureSet.h"

namespace plug {

PictureSet::PictureSet(int32_t first, int32_t count, int32_t backgroundId)
    : first_(first), backgroundId_(backgroundId < 0 ? first : backgroundId) {
    // The count is limited to 0...kMaxCount, so -5 loads nothing and 2000 loads 1024 pictures.
    if (count < 0) count = 0;
    if (count > kMaxCount) count = kMaxCount;
    pictures_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) pictures_.push_back(new Picture(first + i));
}

PictureSet::~PictureSet() {
    for (Picture* p : pictures_) p->release();
}

Picture* PictureSet::picture(int32_t id) const {
    // Compare in 64 bits so that identifiers near the integer limits cannot wrap.
    const int64_t index = static_cast<int64_t>(id) - first_;
    if (index < 0 || index >= static_cast<int64_t>(pictures_.size())) return nullptr;
    // With first 100 and 5 pictures, id 103 gives index 3 and id 105 gives null.
    return pictures_[static_cast<size_t>(index)];
}

int32_t PictureSet::width(int32_t id) const {
    const Picture* p = picture(id);
    return p ? p->width() : 0;
}

int32_t PictureSet::height(int32_t id) const {
    const Picture* p = picture(id);
    return p ? p->height() : 0;
}

Picture* PictureSet::background() const {
    Picture* p = picture(backgroundId_);
    return p && p->loaded() ? p : nullptr;
}

}  // namespace plug
