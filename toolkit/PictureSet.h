// The pictures of a contiguous range of resource identifiers, loaded at once.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/Picture.h"

namespace plug {

class PictureSet {
public:
    // Largest number of pictures one set loads.
    static constexpr int32_t kMaxCount = 1024;

    // Loads `first` ... first + count - 1; `backgroundId` names the editor's
    // background (-1 means the first identifier).
    PictureSet(int32_t first, int32_t count, int32_t backgroundId = -1);
    ~PictureSet();

    PictureSet(const PictureSet&) = delete;
    PictureSet& operator=(const PictureSet&) = delete;

    // The picture, or null outside the range.
    Picture* picture(int32_t id) const;
    int32_t width(int32_t id) const;
    int32_t height(int32_t id) const;
    // The background picture, or null when it is outside the range or did not load.
    Picture* background() const;

    int32_t first() const { return first_; }
    int32_t count() const { return static_cast<int32_t>(pictures_.size()); }

private:
    int32_t first_;
    int32_t backgroundId_;
    std::vector<Picture*> pictures_;
};

}  // namespace plug
