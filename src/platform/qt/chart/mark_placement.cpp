// SPDX-License-Identifier: MIT
#include "platform/qt/chart/mark_placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/qt/chart/column_stacking.h"
#include "platform/qt/chart/leader_anchors.h"
#include "platform/qt/chart/plane_geometry.h"

namespace tallyrix::platform {

namespace {

constexpr double rowRoom = 3;            // between the arrows' ends and a row above or below
constexpr double obstacleClearance = 2;  // kept free around a child control
constexpr double leaderInset = 4;        // a leader meets its box this far from a corner
// Slices whose middle lies within this of twelve or six o'clock have their mark above or
// below the pie first; the others beside it first.
constexpr double rowHalfAngle = 30;
// How far sideways a leader to a row above or below the pie may go: this many times as
// far as it goes up or down, and this many pixels more.
constexpr double rowLeaderSlope = 2;
constexpr double rowLeaderSideways = 8;
// After a mark found no place, those of slices of its size this near it are not tried.
constexpr double skippedDegrees = 0.3;
// After this many marks in a row found no place, marks placed before are no longer kept in
// place to make room for the next.
constexpr std::size_t packedMisses = 4;
// A leader that turns runs at least this far before and after its turn.
constexpr double minimumBendRun = 2;
// Where a leader bends round the arrows beside its own: how far above its arrow's end, and
// how far from the column's edge, the bend may be.
constexpr double bendRises[] = {12, 9, 6, 3};
constexpr double bendInsets[] = {4, 10};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

struct Stretch {
  double low = 0;
  double high = 0;
  double length() const { return high - low; }
};

// The longest stretch of [low, high] along one axis that no obstacle covers, where the
// obstacles are those reaching into [acrossLow, acrossHigh] on the other axis.
Stretch freeStretch(double low, double high, double acrossLow, double acrossHigh, bool vertical,
                    std::span<const QRectF> obstacles) {
  std::vector<Stretch> covered;
  for (const QRectF& obstacle : obstacles) {
    if (obstacle.isEmpty()) continue;
    const QRectF clear = obstacle.adjusted(-obstacleClearance, -obstacleClearance,
                                           obstacleClearance, obstacleClearance);
    const double acrossStart = vertical ? clear.left() : clear.top();
    const double acrossEnd = vertical ? clear.right() : clear.bottom();
    if (acrossStart >= acrossHigh || acrossEnd <= acrossLow) continue;
    covered.push_back(vertical ? Stretch{clear.top(), clear.bottom()}
                               : Stretch{clear.left(), clear.right()});
  }
  std::sort(covered.begin(), covered.end(),
            [](const Stretch& a, const Stretch& b) { return a.low < b.low; });
  Stretch best{low, low};
  double freeFrom = low;
  for (const Stretch& stretch : covered) {
    if (stretch.low > freeFrom && std::min(stretch.low, high) - freeFrom > best.length())
      best = {freeFrom, std::min(stretch.low, high)};
    freeFrom = std::max(freeFrom, stretch.high);
  }
  if (high - freeFrom > best.length()) best = {freeFrom, high};
  return best;
}

struct Member {
  std::size_t slice = 0;
  double key = 0;  // the mark's place in the region's order
  double length = 0;
  double wanted = 0;  // where along the region its leader would meet it
  QRectF box;
  Segment arrow;
  bool bent = false;
  Segment carried;  // the arrow carried on to where the leader turns, if it does
  Segment leader;   // to the box
  QRectF extent;    // round the box and the lines, a pixel wider
};

// The lines of a mark, from its slice to its box.
struct MemberLines {
  std::array<Segment, 3> lines;
  std::size_t count = 0;
  explicit MemberLines(const Member& member) {
    lines[count++] = member.arrow;
    if (member.bent) lines[count++] = member.carried;
    lines[count++] = member.leader;
  }
  auto begin() const { return lines.begin(); }
  auto end() const { return lines.begin() + static_cast<std::ptrdiff_t>(count); }
};

// A column beside the pie or a row above or below it: its marks lie in one line, in the
// order of their slices round the pie, so that their leaders do not cross.
struct Region {
  bool column = true;
  bool towardsEnd = true;  // right column: boxes start at the fixed edge
  bool above = false;      // a line above the pie
  double fixedEdge = 0;    // the columns' edge nearest the pie, the lines' top
  double room = 0;         // how wide a box of a column may be
  Stretch band;            // along the region
  double used = 0;         // by its boxes and the gaps between them
  std::vector<Member> members;
};

class Placer {
 public:
  Placer(const MarkPlacementInput& input, std::span<const MarkPlacement> marks)
      : in_(input), marks_(marks), pie_(input.pie), height_(input.markHeight) {
    const double reach = 0.5 + markArrowLength;
    const QRectF& area = input.area;
    const double rightEdge = std::ceil(pie_.centre.x() + pie_.radiusX + reach + input.leaderRoom);
    const double leftEdge = std::floor(pie_.centre.x() - pie_.radiusX - reach - input.leaderRoom);
    regions_.resize(2);
    Region& right = regions_[rightColumn];
    right.fixedEdge = rightEdge;
    right.room = std::floor(area.right() - rightEdge);
    // Child controls beyond where the column's marks mostly reach leave it room beside them:
    // a mark too wide for that room is not placed there.
    const double reachOfMarks = input.columnReach > 0 ? input.columnReach : area.width();
    right.band =
        freeStretch(input.slotsTop, area.bottom(), rightEdge,
                    std::min(area.right(), rightEdge + reachOfMarks), true, input.obstacles);
    Region& left = regions_[leftColumn];
    left.towardsEnd = false;
    left.fixedEdge = leftEdge;
    left.room = std::floor(leftEdge - area.left());
    left.band =
        freeStretch(input.slotsTop, area.bottom(), std::max(area.left(), leftEdge - reachOfMarks),
                    leftEdge, true, input.obstacles);
    // Lines of marks above the pie, the nearest first, as many as fit under the strip, and
    // as many below it as fit above the chart's edge.
    const double lineStep = height_ + in_.markGap;
    for (double top = std::floor(pie_.centre.y() - pie_.radiusY - reach - rowRoom - height_);
         top >= input.slotsTop; top -= lineStep)
      addRow(top, true);
    for (double top = std::ceil(pie_.centre.y() + pie_.radiusY + pie_.depth + reach + rowRoom);
         top + height_ <= area.bottom(); top += lineStep)
      addRow(top, false);
    // Leaders keep a little off the pie: they start just outside its outline.
    shrunkPie_ = pie_;
    shrunkPie_.radiusX = std::max(0.0, pie_.radiusX - 2);
    shrunkPie_.radiusY = shrunkPie_.radiusX * pieTilt;
    shrunkPie_.centre += QPointF(0, pie_.radiusY - shrunkPie_.radiusY);
  }

  bool place(std::size_t slice) {
    const double middle = in_.spans[slice].middle();
    const bool rowFirst = in_.rowsNearTwelveAndSix &&
                          std::abs(std::sin(radians(middle))) <= std::sin(radians(rowHalfAngle));
    const int column = middle <= 180.0 || middle >= in_.rightColumnFrom ? rightColumn : leftColumn;
    const int otherColumn = column == rightColumn ? leftColumn : rightColumn;
    const bool upper = std::cos(radians(middle)) > 0;
    // The regions nearest the slice first; where they are full, any other that its leader
    // reaches without crossing another.
    tried_.clear();
    auto addRows = [&](bool above) {
      for (std::size_t i = 0; i < regions_.size(); ++i)
        if (!regions_[i].column && regions_[i].above == above) tried_.push_back(i);
    };
    if (rowFirst) {
      addRows(upper);
      tried_.push_back(column);
      tried_.push_back(otherColumn);
      addRows(!upper);
    } else {
      tried_.push_back(column);
      addRows(upper);
      addRows(!upper);
      tried_.push_back(otherColumn);
    }
    for (std::size_t region : tried_)
      if (tryIn(region, slice)) return true;
    return movesUp_ && packAround_ &&
           (movedUpForIt(leftColumn, slice) || movedUpForIt(rightColumn, slice));
  }

  // Each mark of a row above or below the pie, narrowed to fit as many as could be, widens
  // again as far as its full label, the row's room and the marks and lines around it allow,
  // its leader kept where it meets the box.
  void widenRowMarks() {
    for (std::size_t index = 0; index < regions_.size(); ++index) {
      Region& region = regions_[index];
      if (region.column) continue;
      for (std::size_t j = 0; j < region.members.size(); ++j) {
        Member& member = region.members[j];
        const double full = in_.markSizes[member.slice].width();
        const double low =
            j > 0 ? region.members[j - 1].box.right() + in_.markGap : region.band.low;
        const double high = j + 1 < region.members.size()
                                ? region.members[j + 1].box.left() - in_.markGap
                                : region.band.high;
        const double meets = member.leader.to.x();
        const Member kept = member;
        // The widest that fits, found by halving: a box that fits fits narrower too.
        double fits = kept.box.width();
        double tooWide = std::floor(std::min(full, high - low)) + 1;
        while (tooWide - fits > 1) {
          const double width = std::floor((fits + tooWide) / 2);
          const double left =
              std::round(std::clamp(meets - width / 2, low, std::max(low, high - width)));
          member.box = QRectF(left, kept.box.top(), width, kept.box.height());
          measureExtent(member);
          const bool leaderMeetsBox =
              meets >= left + leaderInset - 0.5 && meets <= left + width - leaderInset + 0.5;
          if (leaderMeetsBox && member.box.left() >= low && member.box.right() <= high &&
              widenedFits(index, j))
            fits = width;
          else
            tooWide = width;
          member = kept;
        }
        if (fits > kept.box.width()) {
          const double left =
              std::round(std::clamp(meets - fits / 2, low, std::max(low, high - fits)));
          member.box = QRectF(left, kept.box.top(), fits, kept.box.height());
          measureExtent(member);
        }
      }
    }
  }

  // Whether marks placed before may be kept in place beside a new one, where stacking them
  // anew leaves no room for it: this costs several tries for each mark that finds no place.
  void packAround(bool pack) { packAround_ = pack; }

  // Whether a column's mark may move up to a line above the pie to make room: this costs
  // many tries for each mark that finds no place, too many for every layout compared.
  void moveUp(bool move) { movesUp_ = move; }

  void write(std::vector<MarkPlacement>& marks) const {
    for (const Region& region : regions_)
      for (const Member& member : region.members) {
        MarkPlacement& mark = marks[member.slice];
        mark.shown = true;
        mark.box = member.box;
        mark.leaderBend = member.leader.from;
        mark.leaderEnd = member.leader.to;
      }
  }

 private:
  enum : std::size_t { rightColumn, leftColumn };

  void addRow(double top, bool above) {
    Region row;
    row.column = false;
    row.above = above;
    row.fixedEdge = top;
    row.band =
        freeStretch(in_.area.left(), in_.area.right(), top, top + height_, false, in_.obstacles);
    if (row.band.length() > 0) regions_.push_back(row);
  }

  double orderKey(const Region& region, std::size_t index, double middle) const {
    if (index == rightColumn)  // clockwise, top to bottom, from just before twelve o'clock
      return middle > 270.0 ? middle - 360.0 : middle;
    if (index == leftColumn)  // anticlockwise, top to bottom, from just after twelve o'clock
      return middle < 90.0 ? -middle : 360.0 - middle;
    if (region.above) return std::fmod(middle + 180.0, 360.0);  // clockwise, left to right
    return 360.0 - middle;                                      // anticlockwise, left to right
  }

  bool tryIn(std::size_t index, std::size_t slice) {
    Region& region = regions_[index];
    if (region.band.length() <= 0) return false;
    const QSizeF full = in_.markSizes[slice];
    const double minWidth =
        in_.markMinWidths.empty() ? full.width() : std::min(full.width(), in_.markMinWidths[slice]);
    // Crowded rows take each mark at its narrowest, so that they hold as many as they can;
    // widenRowMarks gives the marks back what room is left.
    const double rowRoomWanted = in_.rowsKeepToThePie ? minWidth : region.band.length();
    const double width = std::min(
        full.width(),
        std::floor(region.column ? region.room : std::min(region.band.length(), rowRoomWanted)));
    if (width <= 0 || width < minWidth) return false;
    const double length = region.column ? height_ : width;
    const double needed = region.used + (region.members.empty() ? 0 : in_.markGap) + length;
    if (needed > region.band.length()) return false;

    const MarkPlacement& mark = marks_[slice];
    Member added;
    added.slice = slice;
    added.key = orderKey(region, index, in_.spans[slice].middle());
    added.length = length;
    added.arrow = {mark.arrowStart, mark.arrowEnd};
    added.wanted = alongArrow(region, added.arrow);
    trial_ = region.members;
    const auto at = std::upper_bound(trial_.begin(), trial_.end(), added.key,
                                     [](double key, const Member& m) { return key < m.key; });
    const std::size_t addedAt = static_cast<std::size_t>(at - trial_.begin());
    trial_.insert(at, added);

    wanted_.clear();
    lengths_.clear();
    for (const Member& member : trial_) {
      wanted_.push_back(member.wanted);
      lengths_.push_back(member.length);
    }
    ColumnStack stack =
        stackInColumn(wanted_, lengths_, region.band.low, region.band.high, in_.markGap);
    if (stack.spread) return false;
    // Stacked nearest where each mark wants to be; failing that, the marks placed before
    // kept where they are on one side of the new one and moved away from it only on the
    // other: those that have found their place among the leaders about them stay there.
    bool fits = false;
    for (int way = 0; !fits && way < (packAround_ && region.column ? 3 : 1); ++way) {
      if (way > 0 && !packedAround(region, addedAt, way == 1, stack.tops)) continue;
      if (in_.leadersTurn && region.column && !keepAboveArrows(region, stack.tops)) continue;
      layOutTrial(region, addedAt, width, stack.tops);
      fits = valid(index, addedAt);
    }
    if (!fits) return false;
    region.members = trial_;
    region.used = needed;
    return true;
  }

  // The boxes and leaders of the region's marks as tried, at those places along it.
  void layOutTrial(const Region& region, std::size_t addedAt, double width,
                   const std::vector<double>& tops) {
    for (std::size_t j = 0; j < trial_.size(); ++j) {
      Member& member = trial_[j];
      const double along = std::round(tops[j]);
      if (region.column) {
        const double boxWidth = j == addedAt ? width : member.box.width();
        const double left = region.towardsEnd ? region.fixedEdge : region.fixedEdge - boxWidth;
        member.box = QRectF(left, along, boxWidth, height_);
        leadTo(member, region,
               QPointF(region.fixedEdge, std::clamp(member.wanted, member.box.top() + leaderInset,
                                                    member.box.bottom() - leaderInset)));
      } else {
        member.box = QRectF(along, region.fixedEdge, member.length, height_);
        leadTo(member, region,
               QPointF(std::clamp(member.wanted, member.box.left() + leaderInset,
                                  member.box.right() - leaderInset),
                       region.above ? member.box.bottom() : member.box.top()));
      }
      measureExtent(member);
    }
  }

  // The places along the region with the marks before the new one (towardsStart) or after it
  // kept where they were, the new one where it wants to be as far as they allow, and those
  // on its other side moved on as far as it needs; where those reach the region's end, the
  // kept ones give way. False where they do not fit in the region.
  bool packedAround(const Region& region, std::size_t addedAt, bool towardsStart,
                    std::vector<double>& tops) const {
    const std::vector<Member>& before = region.members;
    const std::size_t count = trial_.size();
    auto oldTop = [&](std::size_t j) {
      const QRectF& box = before[j < addedAt ? j : j - 1].box;
      return region.column ? box.top() : box.left();
    };
    for (std::size_t j = 0; j < count; ++j)
      tops[j] = j == addedAt ? trial_[j].wanted - trial_[j].length / 2 : oldTop(j);
    if (towardsStart) {
      // Those after the new one stay; it and those before it go towards the start.
      if (addedAt + 1 < count)
        tops[addedAt] =
            std::min(tops[addedAt], tops[addedAt + 1] - in_.markGap - trial_[addedAt].length);
      tops[addedAt] = std::min(tops[addedAt], region.band.high - trial_[addedAt].length);
      for (std::size_t j = addedAt; j-- > 0;)
        tops[j] = std::min(tops[j], tops[j + 1] - in_.markGap - trial_[j].length);
      // Those pushed past the start stop there and push the others on as far as needed.
      tops.front() = std::max(tops.front(), region.band.low);
      for (std::size_t j = 1; j < count; ++j)
        tops[j] = std::max(tops[j], tops[j - 1] + trial_[j - 1].length + in_.markGap);
      return tops.back() + trial_.back().length <= region.band.high;
    }
    if (addedAt > 0)
      tops[addedAt] =
          std::max(tops[addedAt], tops[addedAt - 1] + trial_[addedAt - 1].length + in_.markGap);
    tops[addedAt] = std::max(tops[addedAt], region.band.low);
    for (std::size_t j = addedAt + 1; j < count; ++j)
      tops[j] = std::max(tops[j], tops[j - 1] + trial_[j - 1].length + in_.markGap);
    // Those pushed past the end stop there and push the others back as far as needed.
    tops.back() = std::min(tops.back(), region.band.high - trial_.back().length);
    for (std::size_t j = count - 1; j-- > 0;)
      tops[j] = std::min(tops[j], tops[j + 1] - in_.markGap - trial_[j].length);
    return tops.front() >= region.band.low;
  }

  // Where leaders turn, a mark whose arrow points up and away from its
  // column goes above the arrow's end, pushing those above it up, so that its leader can
  // turn towards it: a level leader would pass over the arrows of the slices beside it.
  bool keepAboveArrows(const Region& region, std::vector<double>& tops) const {
    for (std::size_t j = trial_.size(); j-- > 0;) {
      double limit = j + 1 < trial_.size() ? tops[j + 1] - in_.markGap - height_ : tops[j];
      const Segment& arrow = trial_[j].arrow;
      const QPointF direction = arrow.to - arrow.from;
      const double towards = region.towardsEnd ? direction.x() : -direction.x();
      if (direction.y() < 0 && towards <= 0)
        limit = std::min(limit, std::floor(arrow.to.y() - minimumBendRun - height_ + leaderInset));
      tops[j] = std::min(tops[j], limit);
    }
    return trial_.empty() || tops.front() >= region.band.low;
  }

  // The leader from the arrow's end to the point on the box. Where leaders turn and the
  // arrow, carried on, comes level with that point before it reaches the
  // region, the leader runs along it and turns there, straight across to the box: the
  // arrows point away from the pie's centre, so the leaders of slices side by side, however
  // thin, keep apart, each turning at the level of its own box.
  void leadTo(Member& member, const Region& region, QPointF target) const {
    const QPointF end = member.arrow.to;
    member.bent = false;
    member.leader = {end, target};
    if (!in_.leadersTurn) return;
    const QPointF direction = member.arrow.to - member.arrow.from;
    const double along = region.column ? direction.y() : direction.x();
    const double wanted = region.column ? target.y() - end.y() : target.x() - end.x();
    if (std::abs(along) < 1e-9 || wanted / along < minimumBendRun) return;
    const QPointF bend = end + wanted / along * direction;
    // The turn must come before the region's edge, with room for the leader's last part.
    const double before = region.column ? (target.x() - bend.x()) * (target.x() - end.x())
                                        : (target.y() - bend.y()) * (target.y() - end.y());
    const double across =
        region.column ? std::abs(target.x() - bend.x()) : std::abs(target.y() - bend.y());
    if (before <= 0 || across < minimumBendRun) return;
    member.bent = true;
    member.carried = {end, bend};
    member.leader = {bend, target};
  }

  static void measureExtent(Member& member) {
    QRectF extent = member.box;
    for (const Segment& line : MemberLines(member))
      extent |= QRectF(line.from, line.to).normalized();
    member.extent = extent.adjusted(-1, -1, 1, 1);
  }

  // Where the arrow's end lies across the region or, where leaders carry their arrows on,
  // where the arrow drawn on meets the region's edge nearest the pie: the arrows point
  // away from the pie's centre, so leaders that carry them on do not cross, nor pass over
  // the arrows of the slices next to theirs. An arrow pointing away from the region meets
  // it straight across.
  double alongArrow(const Region& region, const Segment& arrow) const {
    const QPointF end = arrow.to;
    if (!in_.leadersAlongArrows) return region.column ? end.y() : end.x();
    const QPointF direction = arrow.to - arrow.from;
    const double edge = region.column
                            ? region.fixedEdge
                            : (region.above ? region.fixedEdge + height_ : region.fixedEdge);
    const double across = region.column ? direction.x() : direction.y();
    const double gap = edge - (region.column ? end.x() : end.y());
    double along = region.column ? end.y() : end.x();
    if (gap * across > 0) along += gap / across * (region.column ? direction.y() : direction.x());
    return std::clamp(along, region.band.low, region.band.high);
  }

  bool alone(const Member& member, bool row) const {
    const QRectF& box = member.box;
    if (!in_.area.contains(box)) return false;
    for (const QRectF& obstacle : in_.obstacles)
      if (!obstacle.isEmpty() &&
          box.intersects(obstacle.adjusted(-obstacleClearance, -obstacleClearance,
                                           obstacleClearance, obstacleClearance)))
        return false;
    // How far the box is from its arrow, whichever way the leader goes.
    const QPointF far = member.leader.to - member.arrow.to;
    if (QPointF::dotProduct(far, far) > in_.longestLeader * in_.longestLeader) return false;
    const QPointF d = member.leader.to - member.leader.from;
    // A leader along a row would run just under its neighbours, where the eye loses it.
    if (row && std::abs(d.x()) > rowLeaderSlope * std::abs(d.y()) + rowLeaderSideways) return false;
    if (member.bent && shrunkPie_.meets(member.carried)) return false;
    return !pie_.meets(box.adjusted(-1, -1, 1, 1)) && !shrunkPie_.meets(member.leader);
  }

  static bool apart(const Member& a, const Member& b) {
    // Most marks are far from each other, their boxes and lines too.
    if (!a.extent.intersects(b.extent)) return true;
    if (a.box.adjusted(-1, -1, 1, 1).intersects(b.box)) return false;
    const MemberLines aLines(a);
    const MemberLines bLines(b);
    for (const Segment& line : aLines)
      if (segmentMeetsRect(line, b.box)) return false;
    for (const Segment& line : bLines)
      if (segmentMeetsRect(line, a.box)) return false;
    for (const Segment& own : aLines)
      for (const Segment& other : bLines)
        if (segmentsMeet(own, other)) return false;
    return true;
  }

  // Where a column is full, its mark nearest twelve o'clock may move to a line above the
  // pie, leaving its place to the new mark: those of the slices there crowd the top of the
  // columns while the lines between them stay empty. Everything stays as it was where
  // either finds no place.
  bool movedUpForIt(std::size_t column, std::size_t slice) {
    Region& region = regions_[column];
    if (region.members.empty()) return false;
    const std::vector<Region> kept = regions_;
    const std::size_t moved = region.members.front().slice;
    region.used -= region.members.front().length + (region.members.size() > 1 ? in_.markGap : 0);
    region.members.erase(region.members.begin());
    const std::vector<Region> without = regions_;
    for (std::size_t row = 0; row < regions_.size(); ++row) {
      if (regions_[row].column || !regions_[row].above) continue;
      if (tryIn(row, moved) && tryIn(column, slice)) return true;
      regions_ = without;
    }
    regions_ = kept;
    return false;
  }

  // The region's marks as tried, each by itself and against every other mark placed; a
  // mark that has not moved was already checked against the others that have not. A
  // column's mark whose straight leader finds no way may bend its leader round the arrows
  // beside it.
  bool valid(std::size_t index, std::size_t addedAt) {
    const std::vector<Member>& before = regions_[index].members;
    auto moved = [&](std::size_t j) {
      if (j == addedAt) return true;
      const Member& old = before[j < addedAt ? j : j - 1];
      return old.box != trial_[j].box || old.bent != trial_[j].bent ||
             old.leader.from != trial_[j].leader.from;
    };
    for (std::size_t j = 0; j < trial_.size(); ++j) {
      if (!moved(j)) continue;
      if (!fitsAmongOthers(index, j) && !bendsRoundArrows(index, j)) return false;
    }
    return true;
  }

  bool fitsAmongOthers(std::size_t index, std::size_t j) const {
    const Member& member = trial_[j];
    if (!alone(member, !regions_[index].column)) return false;
    for (std::size_t k = 0; k < trial_.size(); ++k)
      if (k != j && !apart(member, trial_[k])) return false;
    for (std::size_t other = 0; other < regions_.size(); ++other) {
      if (other == index) continue;
      for (const Member& placed : regions_[other].members)
        if (!apart(member, placed)) return false;
    }
    return true;
  }

  // Where a column's mark lies below the end of its arrow, which points up, its leader may
  // first run across above the ends of the arrows beside it to a bend between the pie and
  // the column, then down to the box: the thin slices next to twelve o'clock then reach
  // the room in the column below their neighbours' arrows. Bends are tried highest first,
  // and for each height nearest the column first, so that the marks below keep room for
  // bends lower and nearer the pie.
  bool bendsRoundArrows(std::size_t index, std::size_t j) {
    const Region& region = regions_[index];
    Member& member = trial_[j];
    if (!region.column || !packAround_ || member.bent) return false;
    const Segment arrow = member.arrow;
    const QPointF target = member.leader.to;
    // Only arrows pointing more up than sideways, with the box not clearly above their ends.
    const QPointF direction = arrow.to - arrow.from;
    if (-direction.y() <= std::abs(direction.x()) || target.y() < arrow.to.y() - height_ / 2)
      return false;
    const double side = region.towardsEnd ? -1 : 1;  // from the column's edge towards the pie
    const Member straight = member;
    for (double rise : bendRises)
      for (double inset : bendInsets) {
        if (inset >= in_.leaderRoom + markArrowLength) break;
        const QPointF bend(region.fixedEdge + side * inset, arrow.to.y() - rise);
        member.bent = true;
        member.carried = {arrow.to, bend};
        member.leader = {bend, target};
        measureExtent(member);
        if (fitsAmongOthers(index, j)) return true;
      }
    member = straight;
    return false;
  }

  // A row's mark, widened, by itself and against every other mark placed.
  bool widenedFits(std::size_t index, std::size_t j) const {
    const Member& member = regions_[index].members[j];
    if (!alone(member, true)) return false;
    for (std::size_t other = 0; other < regions_.size(); ++other)
      for (std::size_t k = 0; k < regions_[other].members.size(); ++k)
        if ((other != index || k != j) && !apart(member, regions_[other].members[k])) return false;
    return true;
  }

  const MarkPlacementInput& in_;
  std::span<const MarkPlacement> marks_;
  PieGeometry pie_;
  PieGeometry shrunkPie_;
  bool packAround_ = true;
  bool movesUp_ = false;
  double height_ = 1;
  std::vector<Region> regions_;  // the two columns, then the lines above and below
  std::vector<std::size_t> tried_;
  std::vector<Member> trial_;
  std::vector<double> wanted_;
  std::vector<double> lengths_;
};

}  // namespace

void layOutArrow(const PieGeometry& pie, double clockDegrees, MarkPlacement& mark) {
  mark.arrowAngle = clockDegrees;
  // From the outer edge of the slice's 1-pixel outline, which is centred on the rim.
  const QPointF outward = pie.outward(clockDegrees);
  mark.arrowStart = pie.markAnchor(clockDegrees) + 0.5 * outward;
  mark.arrowEnd = mark.arrowStart + markArrowLength * outward;
}

namespace {

// Places the marks in order with the placer, which works on marks; returns how many found
// a place.
std::size_t placeInOrder(const MarkPlacementInput& input, std::span<const std::size_t> order,
                         std::size_t missesAllowed, std::vector<MarkPlacement>& marks,
                         Placer& placer) {
  const PieGeometry& pie = input.pie;
  std::size_t placedCount = 0;
  std::size_t missesInARow = 0;
  // Once a mark finds no place, only slices as large as its own may still have one: a
  // smaller slice never keeps a mark where a larger one has none.
  std::optional<double> missedValue;
  double missedAngle = 0;
  LeaderAnchors anchors(pie);
  auto valueOf = [&](std::size_t slice) { return input.values.empty() ? 0 : input.values[slice]; };
  // Whether to go on.
  auto tryOne = [&](std::size_t slice, double anchor) {
    // Only the arrows of the marks tried are needed here: with thousands of slices most
    // are never tried.
    layOutArrow(pie, anchor, marks[slice]);
    // After several marks in a row without a place, the room is as good as full.
    placer.packAround(missesInARow < packedMisses);
    if (placer.place(slice)) {
      anchors.add(anchor);
      ++placedCount;
      missesInARow = 0;
      return true;
    }
    if (++missesInARow > missesAllowed) return false;
    missedValue = valueOf(slice);
    missedAngle = input.spans[slice].middle();
    return true;
  };
  // Next to a slice whose mark found no place, one of the same size finds none either.
  auto skipped = [&](std::size_t slice) {
    return missedValue && std::abs(input.spans[slice].middle() - missedAngle) < skippedDegrees;
  };
  // Slices of one size in turn; among them, those too thin to start their arrows apart
  // from the arrows started beside them come last, so that where the room allows only some
  // of them, the marks shown start apart.
  std::vector<std::size_t> crowded;
  for (std::size_t first = 0; first < order.size();) {
    const double value = valueOf(order[first]);
    if (missedValue && value != *missedValue) break;
    crowded.clear();
    std::size_t next = first;
    bool goOn = true;
    for (; goOn && next < order.size() && valueOf(order[next]) == value; ++next) {
      const std::size_t slice = order[next];
      if (skipped(slice)) continue;
      const LeaderAnchors::Start start = anchors.find(input.spans[slice]);
      if (start.apart)
        goOn = tryOne(slice, start.angle);
      else
        crowded.push_back(slice);
    }
    for (std::size_t k = 0; goOn && k < crowded.size(); ++k)
      if (!skipped(crowded[k]))
        goOn = tryOne(crowded[k], anchors.find(input.spans[crowded[k]]).angle);
    if (!goOn) break;
    first = next;
  }
  return placedCount;
}

}  // namespace

std::size_t placeMarks(const MarkPlacementInput& input, std::span<const std::size_t> order,
                       std::size_t missesAllowed, std::vector<MarkPlacement>& marks) {
  marks.assign(input.spans.size(), MarkPlacement{});
  Placer placer(input, marks);
  placer.moveUp(true);
  const std::size_t placedCount = placeInOrder(input, order, missesAllowed, marks, placer);
  placer.widenRowMarks();
  placer.write(marks);
  return placedCount;
}

std::size_t countPlacedMarks(const MarkPlacementInput& input, std::span<const std::size_t> order,
                             std::size_t missesAllowed, std::vector<MarkPlacement>& scratch) {
  // The placer reads only the arrows it has just laid out, and nothing is written back: the
  // scratch needs no clearing between counts.
  if (scratch.size() != input.spans.size()) scratch.assign(input.spans.size(), MarkPlacement{});
  Placer placer(input, scratch);
  return placeInOrder(input, order, missesAllowed, scratch, placer);
}

}  // namespace tallyrix::platform
