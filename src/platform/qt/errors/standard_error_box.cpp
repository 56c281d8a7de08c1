// SPDX-License-Identifier: MIT
#include "platform/qt/errors/standard_error_box.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include "platform/qt/text/qt_text.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

constexpr std::string_view outOfMemory = "Out of memory.";

// Address space only: no page of it is ever touched, so it costs no memory, yet a limit
// on the address space (RLIMIT_AS) counts it. Enough for a box and its native window.
class MemoryReserve {
 public:
  void holdBack() {
    if (start_ != nullptr) return;
    void* start = systemCalls().mapMemory(nullptr, size, PROT_NONE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    start_ = start == MAP_FAILED ? nullptr : start;
  }
  void letGo() {
    if (start_ == nullptr) return;
    systemCalls().unmapMemory(start_, size);
    start_ = nullptr;
  }

 private:
  static constexpr std::size_t size = 64 * 1024 * 1024;
  void* start_ = nullptr;
};

MemoryReserve reserve;

// Where not even the box can be shown: one line, written without allocating.
void sayOnStandardError(std::string_view message) noexcept {
  static constexpr std::string_view program = "tallyrix: ";
  iovec parts[] = {{const_cast<char*>(program.data()), program.size()},
                   {const_cast<char*>(message.data()), message.size()},
                   {const_cast<char*>("\n"), 1}};
  [[maybe_unused]] const ssize_t written = writev(STDERR_FILENO, parts, 3);
}

}  // namespace

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  // A character beyond ASCII ends in a continuation byte (0x80 and above), so comparing
  // the last byte compares the last character.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

void reserveMemoryForTheErrorBox() { reserve.holdBack(); }

void showStandardErrorBox(QWidget* owner, std::string_view message) noexcept {
  try {
    const std::string text = errorBoxText(message);
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    qStringFromUtf8(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);  // paths and names in a message are never markup
    box.exec();
  } catch (const std::bad_alloc&) {
    sayOnStandardError(message);
  }
}

void showStandardErrorBox(QWidget* owner, const std::exception& error) noexcept {
  if (dynamic_cast<const std::bad_alloc*>(&error) == nullptr) {
    showStandardErrorBox(owner, errorMessageOf(error));
    return;
  }
  reserve.letGo();
  showStandardErrorBox(owner, outOfMemory);
  reserve.holdBack();
}

}  // namespace tallyrix::platform
