/*
 * Accepts OLE drags of text or of file names over an editor window and passes each drop to that
 * window's handler in client coordinates. DragEnter decides whether a drag's data has a usable
 * format, and DragOver repeats that answer. Drop prefers text when both formats are present, and
 * reports "copy" only when the handler took the data. File names come out as ANSI paths, and any
 * ending in ".lnk" is replaced by the shortcut's target. The object counts its own references and
 * deletes itself when the last one is released.
 */
#include "toolkit/platform/win32/Win32DropTarget.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace plug::platform {

namespace {

bool endsWithLink(const char* name) {
    const size_t n = std::strlen(name);
    // Compares the last four characters without regard to case, so "A.LNK" also counts.
    return n >= 4 && _stricmp(name + n - 4, ".lnk") == 0;
}

// Replaces a shortcut's name by its target's path; leaves it when it cannot be resolved.
void resolveShortcut(HWND hwnd, char* name, size_t capacity) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t wide[kMaxDropPath] = {};
        // The file name is ANSI, like those from DragQueryFileA, so it is widened from the ANSI
        // code page before the shortcut file is loaded.
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, static_cast<int>(kMaxDropPath)) > 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ)) && SUCCEEDED(link->Resolve(hwnd, SLR_NO_UI))) {
            char target[MAX_PATH + 1] = {};
            if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && target[0]) {
                // Truncated to the caller's capacity if the target is longer.
                std::snprintf(name, capacity, "%s", target);
            }
        }
        file->Release();
    }
    link->Release();
}

// The destructor is private, so the object can only go away through Release.
class DropTarget : public IDropTarget {
public:
    DropTarget(HWND hwnd, WindowHandler* handler) : hwnd_(hwnd), handler_(handler) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // Only IUnknown and IDropTarget are answered, and each answer adds a reference for the
        // caller.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&count_);
        // The last Release deletes the object. No member may be touched after that.
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // The answer is kept for DragOver, which gets no data object to check again.
        accepted_ = data && (data->QueryGetData(&text) == S_OK || data->QueryGetData(&files) == S_OK);
        if (effect) *effect = accepted_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    // Always "copy": a "move" would let the drag source delete the user's files.
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        if (effect) *effect = accepted_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        // Starts as "none", so a drop the handler refuses leaves the drag source's data alone.
        if (effect) *effect = DROPEFFECT_NONE;
        if (!data || !handler_) return S_OK;
        POINT where{pt.x, pt.y};
        // OLE gives the drop point in screen coordinates.
        ScreenToClient(hwnd_, &where);
        const Point p(where.x, where.y);
        FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        // The source hears of a copy only when the handler took the drop.
        bool taken = false;
        // Text takes precedence: once text data is obtained, the method returns whether or not the
        // handler took it, and the file names are not offered.
        if (data->GetData(&text, &medium) == S_OK) {
            const void* bytes = GlobalLock(medium.hGlobal);
            if (bytes) {
                // GlobalSize can exceed the text itself, so the search for a terminator is bounded
                // by the block.
                const size_t size = GlobalSize(medium.hGlobal);
                // The text need not be terminated; pass what precedes a terminator, within the block.
                const void* end = std::memchr(bytes, 0, size);
                const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) -
                                                                static_cast<const char*>(bytes))
                                          : size;
                taken = handler_->onDropText(static_cast<const char*>(bytes), length, p);
                GlobalUnlock(medium.hGlobal);
            }
            ReleaseStgMedium(&medium);
            if (effect && taken) *effect = DROPEFFECT_COPY;
            return S_OK;
        }
        FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->GetData(&files, &medium) == S_OK) {
            HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
            if (drop) {
                // An index of 0xFFFFFFFF asks for the number of files.
                const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
                std::vector<std::vector<char>> names;
                for (UINT i = 0; i < count; ++i) {
                    std::vector<char> name(kMaxDropPath, '\0');
                    // A name that cannot be read is skipped, not passed on as an empty string.
                    if (DragQueryFileA(drop, i, name.data(), static_cast<UINT>(kMaxDropPath)) == 0) continue;
                    // Forces termination in case a path filled the whole buffer.
                    name.back() = '\0';
                    if (endsWithLink(name.data())) resolveShortcut(hwnd_, name.data(), name.size());
                    names.push_back(std::move(name));
                }
                std::vector<const char*> list;
                for (const auto& n : names) list.push_back(n.data());
                // The pointers point into names, which lives until the handler returns. An empty
                // list does not reach the handler.
                if (!list.empty()) taken = handler_->onDropFiles(list.data(), static_cast<int32_t>(list.size()), p);
                GlobalUnlock(medium.hGlobal);
            }
            ReleaseStgMedium(&medium);
            if (effect && taken) *effect = DROPEFFECT_COPY;
        }
        return S_OK;
    }

private:
    virtual ~DropTarget() = default;
    LONG count_ = 0;
    HWND hwnd_;
    WindowHandler* handler_;
    bool accepted_ = false;
};

}  // namespace

// The object starts with no references, so the one AddRef here is the reference handed to the
// caller.
IDropTarget* createDropTarget(HWND hwnd, WindowHandler* handler) {
    auto* target = new DropTarget(hwnd, handler);
    target->AddRef();
    return target;
}

}  // namespace plug::platform
