// The panel in an instance's window: its buttons, their input rules and pictures, the commands
// they post, and the right click that opens the Registry Path dialog.
#include "plugin/panel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "plugin/button_pictures.h"
#include "plugin/host/modal_answers.h"
#include "plugin/player_hand_off.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_settings.h"
#include "tests/plugin/support/plugin_test_support.h"

namespace {

using Commands = std::vector<std::string>;

// A picture stretched over a 20 x 20 button.
QImage stretched(int id) {
    // The picture is scaled into the full 20 x 20 rectangle in RGB32, the format the grabbed
    // buttons are converted to before they are compared with it.
    QImage image(20, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawImage(image.rect(), button_picture(id));
    return image;
}

// Each test gets a shown, activated 200 x 40 window whose native id is handed to attach_panel, so
// the panel lives inside a real window, while player_ records the commands the buttons post.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(200, 40);
        window_->show();
        window_->activateWindow();
        // Focus and key tests only work in an active window, so activation is awaited before the
        // panel is attached.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        panel_ = attach_panel(&instance_, static_cast<uintptr_t>(window_->winId()), 200, 40);
        ASSERT_NE(panel_, nullptr);
        panel_->create_buttons();
        playerWindow = find_player_window();
        ASSERT_FALSE(playerWindow.empty());
    }

    PanelButton* button(int id) { return panel_->button(id); }

    // Members are built in this order, so the recording player exists before the instance and the
    // window.
    RecordingPlayer player_;
    PluginInstance instance_;
    std::unique_ptr<QWidget> window_;
    Panel* panel_ = nullptr;
};

TEST_F(PanelTest, PaleGreyPanelWithThreeButtonsAtTheirPlaces) {
    EXPECT_EQ(panel_->geometry(), QRect(0, 0, 200, 40));
    const char* texts[3] = {"10001", "10004", "10007"};
    for (int id = 0; id < 3; ++id) {
        ASSERT_NE(button(id), nullptr);
        // Every button is 20 x 20 and 5 pixels below the panel's top, at the x given in
        // PanelButtonX.
        EXPECT_EQ(button(id)->geometry(), QRect(PanelButtonX[id], 5, 20, 20));
        EXPECT_EQ(button(id)->text(), texts[id]);
    }
    QImage shot = window_->grab().toImage();
    // Both pixels lie outside every button (above y 5 and below y 25), so they show the panel's
    // own background.
    EXPECT_EQ(shot.pixel(150, 30), PanelPaleGrey);
    EXPECT_EQ(shot.pixel(2, 2), PanelPaleGrey);
    // A later stream builds the buttons again; there are still three.
    panel_->create_buttons();
    // findChildren also finds hidden children, so the buttons from the first build have to be
    // gone, not merely hidden.
    EXPECT_EQ(panel_->findChildren<PanelButton*>().size(), 3);
}

TEST_F(PanelTest, ClicksPostTheirCommandsAndAFailedDownloadDropsOnePlay) {
    QTest::mouseClick(button(PanelPlayButton), Qt::LeftButton);
    QTest::mouseClick(button(PanelStopButton), Qt::LeftButton);
    QTest::mouseClick(button(PanelPauseButton), Qt::LeftButton);
    // Commands reach the recording player asynchronously, so the test waits for the count before
    // comparing.
    ASSERT_TRUE(player_.wait_for(3));
    EXPECT_EQ(player_.commands(), (Commands{"400", "401", "402"}));

    // With skipNextPlay set to 1, the next Play click posts nothing and brings the counter back to
    // 0.
    instance_.skipNextPlay = 1;
    QTest::mouseClick(button(PanelPlayButton), Qt::LeftButton);
    // Gives a wrongly posted command time to arrive before the list is checked.
    run_events(100);
    EXPECT_EQ(instance_.skipNextPlay, 0);
    QTest::mouseClick(button(PanelPlayButton), Qt::LeftButton);
    ASSERT_TRUE(player_.wait_for(4));
    EXPECT_EQ(player_.commands(), (Commands{"400", "401", "402", "400"}));
}

TEST_F(PanelTest, PressMovingOutAndReleasingPostsNothingMovingBackInPosts) {
    PanelButton* stop = button(PanelStopButton);
    // (10, 10) is inside the 20 x 20 button: the press starts tracking, shows the button pressed
    // and gives it the focus.
    QTest::mousePress(stop, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(stop->tracking());
    EXPECT_TRUE(stop->pressed());
    EXPECT_TRUE(stop->hasFocus());
    // (40, 10) is outside the button: it is drawn unpressed while tracking goes on, and a release
    // there posts nothing.
    QTest::mouseMove(stop, QPoint(40, 10));
    EXPECT_FALSE(stop->pressed());
    QTest::mouseRelease(stop, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(stop->tracking());
    run_events(100);
    EXPECT_TRUE(player_.commands().empty());

    QTest::mousePress(stop, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(stop, QPoint(40, 10));
    // Moving back inside turns the pressed state on again, so the release at (12, 12) posts Stop's
    // command once.
    QTest::mouseMove(stop, QPoint(12, 12));
    EXPECT_TRUE(stop->pressed());
    QTest::mouseRelease(stop, Qt::LeftButton, {}, QPoint(12, 12));
    ASSERT_TRUE(player_.wait_for(1));
    EXPECT_EQ(player_.commands(), Commands{"401"});
    EXPECT_FALSE(stop->pressed());
}

TEST_F(PanelTest, SpaceBarShowsThePressedPictureWhileHeldAndPostsOnRelease) {
    PanelButton* pause = button(PanelPauseButton);
    pause->setFocus();
    // Taken before the key press, this is the focused but unpressed picture.
    QImage focused = pause->grab().toImage();
    QTest::keyPress(pause, Qt::Key_Space);
    EXPECT_TRUE(pause->keyPressed());
    QImage held = pause->grab().toImage();
    // An auto-repeated key-down changes nothing and posts nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(pause, &repeat);
    run_events(50);
    EXPECT_TRUE(player_.commands().empty());
    QTest::keyRelease(pause, Qt::Key_Space);
    EXPECT_FALSE(pause->keyPressed());
    ASSERT_TRUE(player_.wait_for(1));
    EXPECT_EQ(player_.commands(), Commands{"402"});

    // Base + 1 is the held picture and base + 2 the focused one, both compared at the button's
    // size.
    EXPECT_EQ(held.convertToFormat(QImage::Format_RGB32), stretched(PausePicture + 1));
    EXPECT_EQ(focused.convertToFormat(QImage::Format_RGB32), stretched(PausePicture + 2));
    // Other keys are not the button's.
    QTest::keyClick(pause, Qt::Key_Return);
    run_events(50);
    EXPECT_EQ(player_.commands().size(), 1u);
}

TEST_F(PanelTest, DisabledButtonIsCrossedOut) {
    PanelButton* play = button(PanelPlayButton);
    QImage normal = play->grab().toImage().convertToFormat(QImage::Format_RGB32);
    play->setEnabled(false);
    QImage crossed = play->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(normal, crossed);
    // The cross runs corner to corner, inset by two millimetres' worth of pixels.
    int inset = static_cast<int>(play->physicalDpiX() * 10000 / 254) / 500;
    // The centre pixel sits where the two diagonals meet; it is only checked when the inset leaves
    // the cross long enough to reach it.
    if (inset < 10) {
        EXPECT_EQ(crossed.pixel(10, 10), 0xFF000000u);
    }
    // A disabled button takes no click, so nothing is posted.
    QTest::mouseClick(play, Qt::LeftButton);
    run_events(100);
    EXPECT_TRUE(player_.commands().empty());
}

TEST_F(PanelTest, NinePicturesAreDistinct16By16In16Colours) {
    std::vector<QImage> pictures;
    // Three bases times three kinds make nine pictures, and each one is compared with every
    // earlier one.
    for (int base : {PlayPicture, StopPicture, PausePicture})
        for (int kind = 0; kind < 3; ++kind) {
            QImage picture = button_picture(base + kind);
            ASSERT_EQ(picture.size(), QSize(16, 16));
            EXPECT_LE(picture.colorCount(), 16);
            for (const QImage& earlier : pictures) EXPECT_NE(picture, earlier);
            pictures.push_back(picture);
        }
    // Ids outside the pictures' ranges give null images.
    EXPECT_TRUE(button_picture(10010).isNull());
    EXPECT_TRUE(button_picture(10000).isNull());
}

TEST_F(PanelTest, RightClickShowsTheRegistryPathDialogWithTheStoredFolder) {
    write_player_directory("/opt/kelvran");
    std::vector<QString> seen;
    // The lambda collects the line for each modal that is shown, and "cancel" is queued as the
    // answer to the dialog.
    ModalAnswers answers([&](const QString& line) { seen.push_back(line); }, true);
    answers.queue("cancel");
    // (150, 30) lies below the buttons, so the right click lands on the panel itself.
    QTest::mouseClick(panel_, Qt::RightButton, {}, QPoint(150, 30));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "dialog: Registry Path | /opt/kelvran");
    // Cancelling leaves the stored folder as it was.
    EXPECT_EQ(read_player_directory(), "/opt/kelvran");
    run_events(100);
    EXPECT_TRUE(player_.commands().empty());  // the player is told nothing
}

}  // namespace
