// SPDX-License-Identifier: MIT
// The window as the window system sees it, on a real X server (Xvfb) through Qt's xcb
// platform: the captions the window manager shows, which Qt forms from a widget's title
// and the application's, and where the window opens on the screen.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/qt/errors/standard_error_box.h"
#include "tests/support/temp_folder.h"
#include "ui/Unit1.h"

namespace tallyrix::ui {
namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The caption a window manager shows: the window's _NET_WM_NAME, as UTF-8.
std::string captionOf(QWidget& widget) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) {
    ADD_FAILURE() << "not on the xcb platform";
    return {};
  }
  xcb_connection_t* connection = x11->connection();
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      connection, 0, static_cast<xcb_window_t>(widget.winId()),
      atomNamed(connection, "_NET_WM_NAME"), atomNamed(connection, "UTF8_STRING"), 0, 1024);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.makeFile("work/a.txt");
    testing::enterFolder(folder / "work");
    window = std::make_unique<TForm1>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Runs `open`, which opens a modal box, and notes the box's caption before closing it.
  std::string captionOfTheBoxOpenedBy(const std::function<void()>& open) {
    std::string caption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      QCoreApplication::processEvents();
      caption = captionOf(*box);
      box->done(QMessageBox::Ok);
    });
    poll.start(20);
    open();
    return caption;
  }

  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  std::unique_ptr<TForm1> window;
};

TEST_F(WindowSystem, EveryCaptionIsExactlyItsOwnText) {
  EXPECT_EQ(captionOf(*window), "Tallyrix 1.0");
  EXPECT_EQ(captionOfTheBoxOpenedBy([&] { window->btnAbout->click(); }), "О программе");
  EXPECT_EQ(captionOfTheBoxOpenedBy([&] {
              platform::runShowingErrors(window.get(),
                                         [] { throw std::runtime_error("Something failed"); });
            }),
            "Tallyrix 1.0");
  // The application's title is back for every window opened after the About box.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Tallyrix 1.0"));
  EXPECT_EQ(captionOf(*window), "Tallyrix 1.0");
}

// Run at scale 1 and at scale 2 on a 1280 × 1024 screen: at scale 2 the designed place
// would put most of the window off the screen.
TEST_F(WindowSystem, OpensWhereDesignedOrElseInsideTheScreen) {
  const QRect available = window->screen()->availableGeometry();
  const QRect placed = window->frameGeometry();
  if (available.contains(QRect(QPoint(192, 108), placed.size()))) {
    EXPECT_EQ(placed.topLeft(), QPoint(192, 108));
  } else if (placed.width() <= available.width() && placed.height() <= available.height()) {
    EXPECT_TRUE(available.contains(placed));
  } else {
    // Larger than the screen: the title bar and the close button stay on it.
    EXPECT_TRUE(available.contains(placed.topLeft()));
    EXPECT_LE(placed.right(), available.right());
  }
  EXPECT_TRUE(available.contains(placed.topLeft()));
}

}  // namespace
}  // namespace tallyrix::ui
