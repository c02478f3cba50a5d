#pragma once
// The splash window: a borderless, layered form centred on the screen showing the folder's
// "Image/Flash.png" (or a built-in picture), with an optional animated GIF over it.
#include <cstddef>
#include <string>

#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Timer.h"

// A picture control that can animate: the picture, its place in the window and the frame shown.
struct TSplashPicture {
    ui::TPicture Picture;
    int Left = 0, Top = 0;
    bool Visible = false;
    std::size_t FrameIndex = 0;
    int SpeedPercent = 100;
    ui::TTimer* Timer = nullptr;
    int Width() const { return Picture.Width(); }
    int Height() const { return Picture.Height(); }
};

// Loads the GIF into the control and starts its animation; speed is a percentage of the file's
// own frame delays (250: two and a half times as fast). Throws ECorvane for a file that is no
// picture.
void LoadAnimatedGif(TSplashPicture& control, const std::string& fileName, int speed);

class TfrmSplashFrm final : public ui::TForm {
public:
    TfrmSplashFrm(ui::TComponent* owner, const std::string& programFolder);
    std::string ClassName() const override { return "TfrmSplashFrm"; }

    const TSplashPicture& img1() const { return FImg1; }
    const TSplashPicture& gifImage() const { return FGifImage; }
    // The pixels the window shows now.
    const ui::TBitmap32& Shown() const { return LayeredBitmap(); }

protected:
    void CreateParams(ui::TCreateParams& params) override;

private:
    void FormCreate(const std::string& programFolder);
    void NextFrame();
    void Paint();

    TSplashPicture FImg1, FGifImage;
};

// The picture shown when the folder has none of its own (506 x 396).
ui::TBitmap32 BuiltInSplashPicture();
