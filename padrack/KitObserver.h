// What the instrument tells its editor about kits, without the editor's toolkit.
#pragma once

namespace plug {

class KitObserver {
public:
    virtual ~KitObserver() = default;
    // UI thread: a kit load has just ended (the bank may be empty).
    virtual void kitLoaded() = 0;
};

}  // namespace plug
