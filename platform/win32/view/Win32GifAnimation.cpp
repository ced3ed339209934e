/*
 * Turns a GIF file into full-size BGRA snapshots through WIC. load sets up COM for the thread,
 * accepts only a GIF container and reads the logical screen size. It then walks the frames in
 * order, and all of them draw onto one running canvas. Each frame is converted to 32-bit BGRA and
 * its non-transparent pixels are written at the frame's offset. A copy of the canvas is stored
 * with the frame's delay, and only then is the frame's disposal applied to the canvas the next
 * frame starts from. Any failing frame makes load return nullptr, dropping the frames already
 * built.
 */
#include "platform/win32/view/Win32GifAnimation.h"

#include "platform/win32/view/Win32ViewSupport.h"

#include <propidl.h>
#include <wincodec.h>

#include <algorithm>

namespace ventoria::win32 {

namespace {
// Releases a COM pointer at the end of its scope.
template <typename T>
struct Com {
    // Null until out() lends its address to a creating call; the destructor releases only a
    // non-null pointer, so an early return with an unfilled Com releases nothing.
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    // Use only on an empty Com: the pointer is overwritten without a Release of what it held.
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// A number of the metadata (UI1 or UI2), or fallback when it is missing.
int metadataNumber(IWICMetadataQueryReader* reader, const wchar_t* name, int fallback) {
    if (!reader) return fallback;
    PROPVARIANT v;
    PropVariantInit(&v);
    int result = fallback;
    // A name that is absent, or a value of another type, keeps fallback; a UI4 value is read as
    // well, cast to int.
    if (SUCCEEDED(reader->GetMetadataByName(name, &v))) {
        if (v.vt == VT_UI1) result = v.bVal;
        else if (v.vt == VT_UI2) result = v.uiVal;
        else if (v.vt == VT_UI4) result = int(v.ulVal);
    }
    PropVariantClear(&v);
    return result;
}

// COM for this thread while a file is decoded.
struct ComScope {
    // Runs when the ComScope is built; S_FALSE (COM already set up on this thread) also counts as
    // success and is balanced by CoUninitialize, while a failed call is not.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};
}  // namespace

std::unique_ptr<GifAnimation> GifAnimation::load(const std::string& utf8Path) {
    // Declared before every Com, so it is destroyed last and COM is uninitialised only after all
    // interfaces are released.
    ComScope com;
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))))
        return nullptr;
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(toWide(utf8Path).c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnLoad, decoder.out())))
        return nullptr;
    GUID format{};
    if (FAILED(decoder->GetContainerFormat(&format)) || format != GUID_ContainerFormatGif) return nullptr;
    UINT count = 0;
    if (FAILED(decoder->GetFrameCount(&count)) || count == 0) return nullptr;

    auto gif = std::unique_ptr<GifAnimation>(new GifAnimation);
    Com<IWICMetadataQueryReader> screen;
    // The result is not checked: without a reader screen.p stays null and both sizes fall back to
    // 0.
    decoder->GetMetadataQueryReader(screen.out());
    gif->m_width = metadataNumber(screen.p, L"/logscrdesc/Width", 0);
    gif->m_height = metadataNumber(screen.p, L"/logscrdesc/Height", 0);

    std::vector<uint8_t> canvas;
    for (UINT i = 0; i < count; ++i) {
        Com<IWICBitmapFrameDecode> frame;
        if (FAILED(decoder->GetFrame(i, frame.out()))) return nullptr;
        UINT fw = 0, fh = 0;
        frame->GetSize(&fw, &fh);
        Com<IWICMetadataQueryReader> meta;
        frame->GetMetadataQueryReader(meta.out());
        int left = metadataNumber(meta.p, L"/imgdesc/Left", 0);
        int top = metadataNumber(meta.p, L"/imgdesc/Top", 0);
        int delay = metadataNumber(meta.p, L"/grctlext/Delay", 0);
        int disposal = metadataNumber(meta.p, L"/grctlext/Disposal", 0);
        if (i == 0) {
            // Without a logical screen the first frame gives the size.
            if (gif->m_width <= 0 || gif->m_height <= 0) {
                // Example: a 100x50 first frame at left 5, top 3 makes a 105x53 canvas.
                gif->m_width = left + int(fw);
                gif->m_height = top + int(fh);
            }
            // All zero bytes, so every canvas pixel starts fully transparent.
            canvas.assign(size_t(gif->m_width) * size_t(gif->m_height) * 4, 0);
        }
        Com<IWICBitmapSource> bgra;
        if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, bgra.out()))) return nullptr;
        std::vector<uint8_t> pixels(size_t(fw) * size_t(fh) * 4);
        if (FAILED(bgra->CopyPixels(nullptr, fw * 4, UINT(pixels.size()), pixels.data()))) return nullptr;

        // The canvas as it was before this frame, kept for disposal 3.
        std::vector<uint8_t> before = canvas;
        for (int y = 0; y < int(fh); ++y) {
            int cy = top + y;
            if (cy < 0 || cy >= gif->m_height) continue;
            for (int x = 0; x < int(fw); ++x) {
                int cx = left + x;
                if (cx < 0 || cx >= gif->m_width) continue;
                const uint8_t* s = &pixels[(size_t(y) * fw + size_t(x)) * 4];
                if (s[3] == 0) continue;  // the transparent colour leaves what is there
                uint8_t* d = &canvas[(size_t(cy) * size_t(gif->m_width) + size_t(cx)) * 4];
                // Drawn pixels become fully opaque, so the canvas only ever holds alpha 0 or 255.
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            }
        }
        // A GIF delay is in hundredths of a second; none at all shows the frame for 0.1 s.
        gif->m_frames.push_back({canvas, delay > 0 ? delay * 10 : 100});
        // Disposal runs after the push, so it changes only what the next frame is drawn over;
        // values other than 2 and 3 leave the canvas as drawn.
        if (disposal == 2) {
            // Back to the background: the frame's area becomes transparent again.
            for (int y = std::max(0, top); y < std::min(gif->m_height, top + int(fh)); ++y)
                for (int x = std::max(0, left); x < std::min(gif->m_width, left + int(fw)); ++x)
                    std::fill_n(&canvas[(size_t(y) * size_t(gif->m_width) + size_t(x)) * 4], 4, uint8_t(0));
        } else if (disposal == 3) {
            canvas = std::move(before);  // back to what was there before the frame
        }
    }
    return gif;
}

}  // namespace ventoria::win32
