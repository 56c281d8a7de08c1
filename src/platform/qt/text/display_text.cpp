// SPDX-License-Identifier: MIT
#include "platform/qt/text/display_text.h"

#include <QStringList>
#include <QTextDocument>
#include <algorithm>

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

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 where the byte
// there starts none.
std::size_t wellFormedLength(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// The name's characters, each ill-formed byte as the visible code of its value ("\xc3"),
// so that names of different bytes draw differently.
QString decodedName(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  std::size_t run = 0;  // where the well-formed text not yet converted starts
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = wellFormedLength(bytes, at);
    if (length > 0) {
      at += length;
      continue;
    }
    out += fromUtf8(bytes.substr(run, at - run));
    static const char digits[] = "0123456789abcdef";
    const unsigned char value = static_cast<unsigned char>(bytes[at]);
    out += QStringLiteral("\\x");
    out += QChar(digits[value >> 4]);
    out += QChar(digits[value & 0xF]);
    run = ++at;
  }
  out += fromUtf8(bytes.substr(run));
  return out;
}

// The joiners shape what stands on either side of them (emoji sequences, scripts that need
// them) and cannot reorder text: between two characters that are drawn they are kept.
bool isJoiner(char32_t c) { return c == 0x200C || c == 0x200D; }

char32_t codePointAt(const QString& text, qsizetype i) {
  if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(text[i], text[i + 1]);
  return text[i].unicode();
}

void appendShownCharacters(QString& out, std::string_view bytes) {
  const QString name = decodedName(bytes);
  out.reserve(out.size() + name.size() + 2);
  bool previousDrawn = false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char32_t c = codePointAt(name, i);
    const qsizetype width = c > 0xFFFF ? 2 : 1;
    bool drawn = !drawnAsQuestionMark(c);
    if (!drawn && isJoiner(c) && previousDrawn && i + width < name.size()) {
      const char32_t next = codePointAt(name, i + width);
      drawn = !drawnAsQuestionMark(next);
    }
    if (drawn)
      out += name.mid(i, width);
    else
      out += u'?';
    previousDrawn = drawn && !isJoiner(c);
    i += width - 1;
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

QString toolTipInLines(const QString& text, qsizetype keptTogetherFrom,
                       const QFontMetricsF& metrics, double width) {
  QString kept = text;
  for (qsizetype i = std::max<qsizetype>(keptTogetherFrom, 0); i < kept.size(); ++i)
    if (kept[i] == u' ') kept[i] = QChar(0x00A0);
  QStringList lines;
  QString line;
  auto fits = [&](const QString& candidate) {
    return metrics.horizontalAdvance(candidate) <= width;
  };
  // Each string is made in one allocation, its room reserved first: a string that grows
  // as it is appended to leaks inside Qt where one of its allocations fails.
  const auto joinedWith = [](const QString& first, const QString& word) {
    QString joined;
    joined.reserve(first.size() + 1 + word.size());
    joined.append(first).append(u' ').append(word);
    return joined;
  };
  for (const QString& word : kept.split(u' ')) {
    const QString joined = line.isEmpty() ? word : joinedWith(line, word);
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.isEmpty()) lines.push_back(line);
    line.clear();
    // A word wider than the screen breaks between its characters, never inside one.
    qsizetype start = 0;
    for (qsizetype i = 1; i < word.size(); ++i) {
      if (!word[i].isLowSurrogate() && !fits(word.sliced(start, i - start + 1))) {
        lines.push_back(word.sliced(start, i - start));
        start = i;
      }
    }
    line = word.sliced(start);
  }
  if (!line.isEmpty()) lines.push_back(line);
  QStringList escaped;
  escaped.reserve(lines.size());
  for (const QString& part : lines) escaped.push_back(part.toHtmlEscaped());
  const QString opening = QStringLiteral("<p style=\"white-space:pre\">");
  const QString closing = QStringLiteral("</p>");
  const QString lineBreak = QStringLiteral("<br>");
  qsizetype size = opening.size() + closing.size();
  for (const QString& part : escaped) size += part.size() + lineBreak.size();
  QString html;
  html.reserve(size);
  html.append(opening);
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    if (i > 0) html.append(lineBreak);
    html.append(escaped[i]);
  }
  return html.append(closing);
}

QString plainToolTip(const QString& text) {
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace tallyrix::platform
