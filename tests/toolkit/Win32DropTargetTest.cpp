// The editor window's drop target (run under Wine): dragged text and files are
// answered with "copy" even when the source offers "move", text arrives with
// its size whether or not it is terminated, over-long paths are cut to the
// bounded buffer, and a shortcut whose extension is in capitals arrives as its
// target's path.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/platform/win32/Win32DropTarget.h"

namespace plug {
namespace {

using platform::kMaxDropPath;

// Records what the drop target passes to the window handler; painting, mouse and destruction do
// nothing. Files and texts pile up across every drag of one test, while where keeps only the last
// drop's window point, and accept is what both drop callbacks answer, so a test can make the
// handler refuse.
struct DropLog : platform::WindowHandler {
    void onPaint(platform::Surface&, const Rect&) override {}
    void onMouseDown(Point, int32_t) override {}
    void onDestroyed() override {}
    bool onDropFiles(const char* const* names, int32_t count, Point p) override {
        for (int32_t i = 0; i < count; ++i) files.emplace_back(names[i]);
        where = p;
        return accept;
    }
    bool onDropText(const char* text, size_t size, Point p) override {
        // Built from the pointer and the given size, not read up to a terminator, so the expected
        // strings check the size the target reports.
        texts.emplace_back(text, size);
        where = p;
        return accept;
    }
    // What the handler answers to a drop.
    bool accept = true;
    std::vector<std::string> files;
    std::vector<std::string> texts;
    Point where;
};

// A data object offering one clipboard format in an HGLOBAL block.
class BlockData : public IDataObject {
public:
    // Copies the bytes at once; with a size of zero the copy is skipped and the pointer is never
    // read.
    BlockData(CLIPFORMAT format, const void* bytes, size_t size) : format_(format), bytes_(size) {
        if (size) std::memcpy(bytes_.data(), bytes, size);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each call hands out a fresh HGLOBAL copy; with pUnkForRelease null, the receiver frees it
    // itself through ReleaseStgMedium, so repeated requests never share a block.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        if (!block) return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(block), bytes_.data(), bytes_.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // Only the one format is offered, and only when the caller's tymed mask includes HGLOBAL;
        // a null FORMATETC is refused. For example, asking the CF_BITMAP object for CF_TEXT gets
        // DV_E_FORMATETC.
        return format && format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    // The remaining methods return E_NOTIMPL, so the object can be read only through QueryGetData
    // and GetData.
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    CLIPFORMAT format_;
    std::vector<char> bytes_;
};

// A DROPFILES block with the names (ANSI), double-terminated.
std::vector<char> dropFiles(const std::vector<std::string>& names) {
    // The block is zero-filled, so the header's pt and fNC stay zero; pFiles gives the offset of
    // the name list right after the header, and fWide FALSE marks ANSI names. For {"a"} the list
    // is 'a', 0, 0: each name ends with a null and one more null ends the list.
    std::vector<char> block(sizeof(DROPFILES), '\0');
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    for (const std::string& n : names) {
        block.insert(block.end(), n.begin(), n.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

// Each test gets its own OLE initialisation, window and drop target, with the log as the window's
// handler; TearDown checks for null because a failed assertion in SetUp leaves the later members
// unset.
class Win32DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Hidden: tests that click real windows may run meanwhile.
        window = CreateWindowExA(0, "STATIC", "drop", WS_POPUP, 40, 30, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        target = platform::createDropTarget(window, &log);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        if (target) target->Release();
        if (window) DestroyWindow(window);
        OleUninitialize();
    }
    // Enters, moves over and drops at screen (50, 40): window point (10, 10).
    DWORD drag(IDataObject* data, DWORD offered, DWORD* overEffect = nullptr) {
        const POINTL at{50, 40};
        // Each of the three calls gets its own copy of the offered effects, because the target
        // overwrites the DWORD with its answer: DragOver's answer goes back through overEffect and
        // Drop's is returned.
        DWORD effect = offered;
        EXPECT_EQ(target->DragEnter(data, 0, at, &effect), S_OK);
        DWORD over = offered;
        EXPECT_EQ(target->DragOver(0, at, &over), S_OK);
        if (overEffect) *overEffect = over;
        DWORD dropped = offered;
        EXPECT_EQ(target->Drop(data, 0, at, &dropped), S_OK);
        return dropped;
    }

    DropLog log;
    HWND window = nullptr;
    IDropTarget* target = nullptr;
};

TEST_F(Win32DropTargetTest, TextArrivesWithItsSizeAndIsCopiedNeverMoved) {
    const char unterminated[] = {'g', 'a', 'i', 'n'};
    BlockData data(CF_TEXT, unterminated, sizeof unterminated);
    DWORD over = 0;
    // The source offers both move and copy; the target answers copy while hovering and on the
    // drop.
    EXPECT_EQ(drag(&data, DROPEFFECT_MOVE | DROPEFFECT_COPY, &over), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(over, static_cast<DWORD>(DROPEFFECT_COPY));
    // GlobalAlloc may round the block up with zero bytes: the text ends at the first terminator.
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "gain");
    EXPECT_EQ(log.where, Point(10, 10));

    // The literal holds "drive", a null, "trailing" and the final null: 15 bytes in all, so the
    // bytes after the first terminator must not reach the handler.
    const char terminated[] = "drive\0trailing";
    BlockData second(CF_TEXT, terminated, sizeof terminated);
    drag(&second, DROPEFFECT_MOVE);
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[1], "drive");

    // What the window does not take is refused from the start.
    const char bitmap[] = {1, 2, 3};
    // A format the target does not read: nothing reaches the handler, so the text count stays at
    // 2.
    BlockData other(CF_BITMAP, bitmap, sizeof bitmap);
    EXPECT_EQ(drag(&other, DROPEFFECT_MOVE | DROPEFFECT_COPY, &over), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(over, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(log.texts.size(), 2u);
}

// A drop the handler does not take is answered "none": the source keeps its data.
TEST_F(Win32DropTargetTest, DropTheHandlerRefusesIsNotCopied) {
    // With the handler refusing, the target still reads the data and calls the handler, but the
    // drop effect becomes none.
    log.accept = false;
    const char text[] = "gain";
    BlockData textData(CF_TEXT, text, sizeof text);
    EXPECT_EQ(drag(&textData, DROPEFFECT_MOVE | DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_NONE));
    const std::vector<char> block = dropFiles({"C:\\kits\\kick.wav"});
    BlockData fileData(CF_HDROP, block.data(), block.size());
    EXPECT_EQ(drag(&fileData, DROPEFFECT_MOVE | DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_NONE));
    // Both reached the handler.
    EXPECT_EQ(log.texts, std::vector<std::string>{"gain"});
    EXPECT_EQ(log.files, std::vector<std::string>{"C:\\kits\\kick.wav"});
}

TEST_F(Win32DropTargetTest, FilesArriveBoundedAndShortcutsAsTheirTargets) {
    // GetTempPathA returns the folder with a trailing backslash, so the file names can be appended
    // directly.
    char folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string targetPath = std::string(folder) + "plug_drop_target.wav";
    const std::string linkPath = std::string(folder) + "plug_drop_link.LNK";
    // An empty file that the shortcut points to; CREATE_ALWAYS overwrites one left from an earlier
    // run.
    HANDLE file = CreateFileA(targetPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    IShellLinkA* link = nullptr;
    // The shell link object needs the COM initialisation done by OleInitialize in SetUp.
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&link))));
    link->SetPath(targetPath.c_str());
    IPersistFile* persist = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))));
    // Widened byte by byte, which holds only for an ASCII temp path; IPersistFile::Save takes a
    // wide path.
    const std::wstring wideLink(linkPath.begin(), linkPath.end());
    ASSERT_TRUE(SUCCEEDED(persist->Save(wideLink.c_str(), TRUE)));
    persist->Release();
    link->Release();

    // More than 2000 characters, far past kMaxDropPath, so the target must cut it to kMaxDropPath
    // - 1 characters, leaving room for the terminator.
    const std::string longName = std::string(folder) + std::string(2000, 'x') + ".wav";
    const std::vector<char> block = dropFiles({"C:\\kits\\kick.wav", linkPath, longName});
    BlockData data(CF_HDROP, block.data(), block.size());
    EXPECT_EQ(drag(&data, DROPEFFECT_MOVE | DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_EQ(log.files.size(), 3u);
    EXPECT_EQ(log.files[0], "C:\\kits\\kick.wav");
    // Compared without regard to case, since the resolved target may differ from the path given to
    // SetPath only in letter case.
    EXPECT_EQ(_stricmp(log.files[1].c_str(), targetPath.c_str()), 0) << log.files[1];
    EXPECT_EQ(log.files[2].size(), kMaxDropPath - 1) << "cut to the bounded buffer";
    EXPECT_EQ(log.files[2], longName.substr(0, kMaxDropPath - 1));

    DeleteFileA(linkPath.c_str());
    DeleteFileA(targetPath.c_str());
}

}  // namespace
}  // namespace plug
