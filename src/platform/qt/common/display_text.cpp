// SPDX-License-Identifier: MIT
#include "platform/qt/common/display_text.h"

#include <QTextDocument>

namespace tallyrix::platform {

namespace {

constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;

bool drawnAsQuestionMark(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

QString fromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void appendShownCharacters(QString& out, std::string_view bytes) {
  const QString name = fromUtf8(bytes);
  out.reserve(out.size() + name.size() + 2);
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t c = name[i].unicode();
    const bool pair =
        name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
    if (pair) c = QChar::surrogateToUcs4(name[i], name[i + 1]);
    if (drawnAsQuestionMark(c)) {
      out += u'?';
    } else {
      out += name[i];
      if (pair) out += name[i + 1];
    }
    if (pair) ++i;
  }
}

void appendDisplayedName(QString& out, std::string_view bytes) {
  out += QChar(firstStrongIsolate);
  appendShownCharacters(out, bytes);
  out += QChar(popDirectionalIsolate);
}

}  // namespace

QString displayedName(std::string_view bytes) {
  QString out;
  appendDisplayedName(out, bytes);
  return out;
}

QString searchedName(std::string_view bytes) {
  QString out;
  appendShownCharacters(out, bytes);
  return out;
}

QString displayedTextWithName(std::string_view text, std::size_t nameBegin, std::size_t nameEnd) {
  QString out = fromUtf8(text.substr(0, nameBegin));
  appendDisplayedName(out, text.substr(nameBegin, nameEnd - nameBegin));
  out += fromUtf8(text.substr(nameEnd));
  return out;
}

QString displayedSliceLabel(std::string_view label) {
  constexpr std::string_view separator = " - ";
  const std::size_t last = label.rfind(separator);
  const std::size_t nameEnd = last == std::string_view::npos || last == 0
                                  ? std::string_view::npos
                                  : label.rfind(separator, last - 1);
  if (nameEnd == std::string_view::npos) return displayedName(label);
  return displayedTextWithName(label, 0, nameEnd);
}

QString plainToolTip(const QString& text) {
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace tallyrix::platform
