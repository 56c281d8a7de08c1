// SPDX-License-Identifier: MIT
// What is drawn of a name. A name's bytes are never changed; on screen every control
// character and invisible format control shows as "?", and the name is isolated
// (U+2068 ... U+2069), so that no name can hide its characters or reorder the text and
// the figures around it. The tree, the list, the summary strip and the marks all draw
// names through here, so that the four show a name alike.
#pragma once

#include <QFontMetricsF>
#include <QString>
#include <cstddef>
#include <string_view>

namespace tallyrix::platform {

// The name as drawn: each byte of ill-formed UTF-8 as "\x" and its value in two lower-case
// hex digits, control characters (C0, DEL, C1), format controls (bidirectional marks,
// embeddings, overrides and isolates, zero-width characters, U+FEFF and the like) and the
// line and paragraph separators as "?", the whole between U+2068 and U+2069. The joiners
// U+200C and U+200D between two characters drawn are kept: they shape, never reorder.
QString displayedName(std::string_view bytes);

// The name as drawn, without the isolation around it: what a user types to find it, and
// what a search of the shown names (type-ahead) compares.
QString searchedName(std::string_view bytes);

// The role under which a model of names answers `searchedName`; a search of its shown
// names (Qt::DisplayRole) is made under it.
inline constexpr int searchedNameRole = Qt::UserRole + 0x2068;

// A text that holds one name in the bytes [nameBegin, nameEnd): the name drawn as above,
// the rest as it is.
QString displayedTextWithName(std::string_view text, std::size_t nameBegin, std::size_t nameEnd);

// A slice label, "NAME - COUNT шт. - SHARE %", as drawn: the name is what stands before
// the label's last two " - ", whose fields are figures; a label without them is a name
// as a whole.
QString displayedSliceLabel(std::string_view label);

// Plain text as a tooltip shows it, as markup of itself: on one line where it is no wider
// than `width` in `metrics`, else broken at spaces into lines that are (a word wider than
// that between its characters), never at a space from `keptTogetherFrom` on.
QString toolTipInLines(const QString& text, qsizetype keptTogetherFrom,
                       const QFontMetricsF& metrics, double width);

// Plain text as a tooltip shows it: a tooltip takes text that looks like markup as
// markup, so the text is escaped and handed over as the markup of itself.
QString plainToolTip(const QString& text);

}  // namespace tallyrix::platform
