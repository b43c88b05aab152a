/*
 * Keeps the pending changes of a record store so that they can be undone, netted per row, accepted
 * and written to a packet. Load and the Before calls give a touched record an id, and that id
 * links the tables: Tags_ says where the record is live, Images_ with ImageIds_ holds it once it
 * is not, Order_ gives its place in a packet and Changes_ says what happened. The Before calls
 * must run while the live store is still as it was, because they copy from it and count its
 * records. Undo takes one entry back out of these tables; Merge and Accept turn changed records
 * into unchanged ones.
 */
#include "clientdata/change_log.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

namespace {

[[noreturn]] void InvalidLog(const std::string& what) {
  throw XQException("Invalid CHANGE_LOG: " + what);
}

// The numbers of a CHANGE_LOG value, each at most limit.
std::vector<std::uint32_t> ParseNumbers(const std::string& text, std::uint32_t limit) {
  // Empty or blank text gives no numbers and passes the triple check, as a log without changes.
  std::vector<std::uint32_t> numbers;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    if (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') {
      ++at;
      continue;
    }
    std::uint32_t value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    // from_chars takes no sign for an unsigned value and reports one that does not fit in 32 bits
    // as an error, so -1 and 99999999999 both end here, as does a comma between numbers.
    if (error != std::errc() || next == at) InvalidLog("not a list of numbers");
    if (value > limit) InvalidLog("the number " + std::to_string(value) + " is out of range");
    numbers.push_back(value);
    at = next;
  }
  // Load reads the numbers in groups of record, original and flags, and relies on this check when
  // it indexes i + 1 and i + 2.
  if (numbers.size() % 3 != 0) InvalidLog("not a list of triples");
  return numbers;
}

}  // namespace

TChangeLog::TChangeLog(std::vector<TFieldDef> defs) : Images_(std::move(defs)) {}

std::uint32_t TChangeLog::NewId() {
  // The largest value is held back because NetChanges uses it to mean no entry, so it must not
  // become an id.
  if (NextId_ == std::numeric_limits<std::uint32_t>::max()) {
    throw XQException("Client dataset: too many changes");
  }
  return NextId_++;
}

TRecordStore TChangeLog::Load(TRecordStore loaded, const std::string& changeLog) {
  const std::size_t count = loaded.RecordCount();
  // The records take the ids 1 to count, so count + 1 must still fit in the 32 bits of NextId_.
  // With a count at the limit the 32-bit loop over root would not end either.
  if (count >= std::numeric_limits<std::uint32_t>::max()) InvalidLog("too many records");
  // Flags may go up to 255 even in a packet with fewer records, so the parser gets the larger
  // limit and the checks in the loop narrow it for record numbers and flags.
  const std::vector<std::uint32_t> numbers =
      ParseNumbers(changeLog, static_cast<std::uint32_t>(std::max<std::size_t>(count, 255)));
  // Where each record is shown: a new version in the place of the first version of its row.
  std::vector<std::uint32_t> root(count + 1);
  for (std::uint32_t p = 0; p <= count; ++p) root[p] = p;
  for (std::size_t i = 0; i < numbers.size(); i += 3) {
    const std::uint32_t record = numbers[i];
    const std::uint32_t original = numbers[i + 1];
    const std::uint32_t flags = numbers[i + 2];
    if (record == 0 || record > count || original > count) {
      InvalidLog("record " + std::to_string(record) + " is not in the packet");
    }
    if (flags > 255) InvalidLog("the flags " + std::to_string(flags) + " are out of range");
    // A new version takes its original's place instead of its own number: with the triple 4 2 8,
    // root[4] becomes root[2], and record 4 is shown between records 1 and 3. Asking for an
    // original with a lower number also keeps the loaded versions from forming a cycle.
    if (flags == kRowModified) {
      if (original == 0 || original >= record) {
        InvalidLog("a new version without its original before it");
      }
      root[record] = root[original];
    }
    // Each change names records whose RowState says the same: what was inserted or deleted,
    // and the before-image that a new version replaced.
    const auto marked = [&](std::uint32_t row, std::uint8_t flag) {
      return (TRecordStore::Status(loaded.Record(row - 1)) & flag) != 0;
    };
    if ((flags == kRowInserted || flags == kRowDeleted || flags == kRowModified) &&
        !marked(record, static_cast<std::uint8_t>(flags))) {
      InvalidLog("record " + std::to_string(record) + " is not marked as its change says");
    }
    if (flags == kRowModified && original != 0 && !marked(original, kRowOriginal)) {
      InvalidLog("record " + std::to_string(original) + " is not marked as its change says");
    }
    // The record numbers serve as ids from here on. LiveIndex stays 0 until the backward walk
    // below fills it in for deletes.
    Changes_.push_back({record, original, 0, static_cast<std::uint8_t>(flags)});
  }
  std::vector<std::uint32_t> liveRows;
  std::uint32_t unchanged = 0;
  // Counting in physical order gives each place its anchor. Statuses 0, 1, 0, 8 give the places
  // {2, 1} and {4, 2}, the live rows 1, 3, 4 and an image of record 2.
  for (std::uint32_t p = 1; p <= count; ++p) {
    const std::uint8_t status = TRecordStore::Status(loaded.Record(p - 1));
    const bool live = (status & (kRowOriginal | kRowDeleted)) == 0;
    if (live) liveRows.push_back(p);
    if (status == 0 && live) {
      ++unchanged;
      continue;
    }
    Order_.push_back({p, unchanged});
    if (!live) {
      Images_.InsertCopy(Images_.RecordCount(), loaded, loaded.Record(p - 1));
      ImageIds_.push_back(p);
    }
  }
  // By place, then in physical order (std::sort: no temporary buffer to allocate).
  std::sort(liveRows.begin(), liveRows.end(), [&](std::uint32_t a, std::uint32_t b) {
    return root[a] != root[b] ? root[a] < root[b] : a < b;
  });
  TRecordStore live(loaded.Defs());
  live.Reserve(liveRows.size(), 0);
  for (const std::uint32_t p : liveRows) {
    const std::uint8_t* record = loaded.Record(p - 1);
    // Tagged before the copy, so RecordCount is the index that the record is about to get. The
    // indexes rise through the loop, which leaves Tags_ sorted for the binary searches.
    if (TRecordStore::Status(record) != 0)
      Tags_.push_back({static_cast<std::uint32_t>(live.RecordCount()), p});
    live.InsertCopy(live.RecordCount(), loaded, record);
  }
  // A deleted record comes back where its row is shown once the later changes are undone: the
  // shown rows, kept in the order of their places, are walked back from the last change.
  std::vector<std::uint32_t> shown;
  shown.reserve(liveRows.size());
  for (const std::uint32_t p : liveRows) shown.push_back(root[p]);
  // Undoing an insert takes its row out of shown and undoing a delete puts it back; a new version
  // shares its original's place and changes nothing. With records 1, 2, 3 and record 2 deleted,
  // shown starts as 1, 3 and the delete gets LiveIndex 1.
  for (std::size_t i = Changes_.size(); i-- > 0;) {
    TEntry& entry = Changes_[i];
    const std::uint32_t place = root[entry.Record];
    const auto at = std::lower_bound(shown.begin(), shown.end(), place);
    if (entry.Flags == kRowInserted) {
      if (at != shown.end() && *at == place) shown.erase(at);
    } else if (entry.Flags == kRowDeleted) {
      entry.LiveIndex = static_cast<std::uint32_t>(at - shown.begin());
      shown.insert(at, place);
    }
  }
  // New ids start past the record numbers, which are in use as ids already.
  NextId_ = static_cast<std::uint32_t>(count + 1);
  return live;
}

// A binary search, so Tags_ must be sorted by Index. The pointer holds until Tags_ next grows or
// shrinks; null means that the log has no id for this live record.
TChangeLog::TTag* TChangeLog::TagAt(std::size_t index) {
  const auto at = std::lower_bound(Tags_.begin(), Tags_.end(), index,
                                   [](const TTag& tag, std::size_t i) { return tag.Index < i; });
  return at != Tags_.end() && at->Index == index ? &*at : nullptr;
}

const TChangeLog::TTag* TChangeLog::TagAt(std::size_t index) const {
  return const_cast<TChangeLog*>(this)->TagAt(index);
}

std::vector<TChangeLog::TTag>::iterator TChangeLog::TagById(std::uint32_t id) {
  // Linear, since the tags are sorted by live index and not by id.
  return std::find_if(Tags_.begin(), Tags_.end(), [id](const TTag& tag) { return tag.Id == id; });
}

// The number of unchanged live records before index: the index less the tags below it. With tags
// at 1 and 4, index 5 has rank 3.
std::size_t TChangeLog::UntaggedRank(std::size_t index) const {
  const auto at = std::lower_bound(Tags_.begin(), Tags_.end(), index,
                                   [](const TTag& tag, std::size_t i) { return tag.Index < i; });
  return index - static_cast<std::size_t>(at - Tags_.begin());
}

// Tags at or after index are not moved here, so a caller that has put a record into the store must
// shift them first.
void TChangeLog::InsertTag(std::size_t index, std::uint32_t id) {
  const auto at = std::lower_bound(Tags_.begin(), Tags_.end(), index,
                                   [](const TTag& tag, std::size_t i) { return tag.Index < i; });
  Tags_.insert(at, {static_cast<std::uint32_t>(index), id});
}

// Moving the whole tail by one amount keeps the tags sorted. After a removal the tail starts one
// past the removed index, after an insertion at the index itself.
void TChangeLog::ShiftTags(std::size_t from, int by) {
  for (TTag& tag : Tags_) {
    if (tag.Index >= from) tag.Index = static_cast<std::uint32_t>(static_cast<int>(tag.Index) + by);
  }
}

// An unchanged record at rank among the unchanged ones leaves them for the log: id takes its
// physical place, and the rows after it are after one unchanged record less.
void TChangeLog::PlaceUnchanged(std::uint32_t id, std::size_t rank) {
  // A place whose anchor equals rank stands before this record, so the search goes past it. With
  // anchors 1 and 3 and rank 1, the new place goes between them and the 3 becomes 2.
  auto at = std::upper_bound(Order_.begin(), Order_.end(), rank,
                             [](std::size_t r, const TPlace& place) { return r < place.Anchor; });
  at = Order_.insert(at, {id, static_cast<std::uint32_t>(rank)});
  for (++at; at != Order_.end(); ++at) --at->Anchor;
}

// The reverse: the record of id is an unchanged live record again, in its physical place.
void TChangeLog::UnplaceUnchanged(std::uint32_t id) {
  // Anchors behind the erased place rise again, the exact opposite of PlaceUnchanged: anchors 1,
  // 1, 2 with the second erased become 1, 3.
  auto at = std::find_if(Order_.begin(), Order_.end(),
                         [id](const TPlace& place) { return place.Id == id; });
  if (at == Order_.end()) return;
  at = Order_.erase(at);
  for (; at != Order_.end(); ++at) ++at->Anchor;
}

// For a version that was not taken from the unchanged records, so no anchor moves. New versions
// are added at the end, hence the search from there; next(at).base() is the forward iterator to
// the element that at refers to.
void TChangeLog::Unplace(std::uint32_t id) {
  const auto at = std::find_if(Order_.rbegin(), Order_.rend(),
                               [id](const TPlace& place) { return place.Id == id; });
  if (at != Order_.rend()) Order_.erase(std::next(at).base());
}

void TChangeLog::AddImage(std::uint32_t id, const TRecordStore& from, const std::uint8_t* record,
                          std::uint8_t status) {
  Images_.InsertCopy(Images_.RecordCount(), from, record);
  // The status goes on the copy; the live record keeps its own until the dataset changes it.
  TRecordStore::SetStatus(Images_.Record(Images_.RecordCount() - 1), status);
  ImageIds_.push_back(id);
}

std::optional<std::size_t> TChangeLog::ImageOf(std::uint32_t id) const {
  // From the back, where the latest images are.
  for (std::size_t i = ImageIds_.size(); i-- > 0;) {
    if (ImageIds_[i] == id) return i;
  }
  return std::nullopt;
}

void TChangeLog::RemoveImage(std::uint32_t id) {
  const std::optional<std::size_t> image = ImageOf(id);
  if (!image) return;
  // Both containers lose the same position, which keeps them parallel.
  Images_.DeleteRecord(*image);
  ImageIds_.erase(ImageIds_.begin() + static_cast<std::ptrdiff_t>(*image));
}

std::uint8_t TChangeLog::BeforeAppend(const TRecordStore& live) {
  const std::uint32_t id = NewId();
  // The count must be taken before the tag is added: UntaggedCount subtracts the tags from a store
  // that does not hold the new record yet.
  Order_.push_back({id, static_cast<std::uint32_t>(UntaggedCount(live))});
  Tags_.push_back({static_cast<std::uint32_t>(live.RecordCount()), id});
  Changes_.push_back({id, 0, 0, kRowInserted});
  return kRowInserted;
}

// The new version takes over the live position under a new id, while the old one gets an image and
// keeps its physical place. Editing index 2 of five unchanged records in a new log gives the new
// version id 1 and the original id 2, the places {2, 2} and {1, 4}, and the tag {2, 1}.
std::uint8_t TChangeLog::BeforeEdit(const TRecordStore& live, std::size_t index) {
  const std::uint8_t* record = live.Record(index);
  const std::uint8_t status = TRecordStore::Status(record);
  const std::uint32_t after = NewId();
  std::uint32_t original = 0;
  if (TTag* tag = TagAt(index); tag != nullptr) {
    original = tag->Id;
    tag->Id = after;
  } else {
    original = NewId();
    PlaceUnchanged(original, UntaggedRank(index));
    InsertTag(index, after);
  }
  // Earlier flags stay in the image beside the before-image bit, so Undo gets the old status back
  // by clearing that one bit.
  AddImage(original, live, record, static_cast<std::uint8_t>(status | kRowOriginal));
  // After InsertTag, so that a record edited for the first time no longer counts as unchanged.
  Order_.push_back({after, static_cast<std::uint32_t>(UntaggedCount(live))});
  Changes_.push_back({after, original, 0, kRowModified});
  // The inserted bit survives an edit: status 4 becomes 12, and NetChanges still reports the row
  // as an insert.
  return static_cast<std::uint8_t>((status & ~(kRowOriginal | kRowDeleted)) | kRowModified);
}

// A tagged record keeps its id and its place in Order_ and just moves from the live side to the
// images; an unchanged one is first given both.
void TChangeLog::BeforeDelete(const TRecordStore& live, std::size_t index) {
  const std::uint8_t* record = live.Record(index);
  std::uint32_t id = 0;
  if (TTag* tag = TagAt(index); tag != nullptr) {
    id = tag->Id;
    Tags_.erase(Tags_.begin() + (tag - Tags_.data()));
  } else {
    id = NewId();
    PlaceUnchanged(id, UntaggedRank(index));
  }
  AddImage(id, live, record, static_cast<std::uint8_t>(TRecordStore::Status(record) | kRowDeleted));
  // The records behind the deleted one move down, and their tags must follow or they would name
  // the wrong rows.
  ShiftTags(index + 1, -1);
  Changes_.push_back({id, 0, static_cast<std::uint32_t>(index), kRowDeleted});
}

std::optional<std::size_t> TChangeLog::ChangeOf(std::size_t index) const {
  const TTag* tag = TagAt(index);
  if (tag == nullptr) return std::nullopt;
  // A tag can exist without a change, since Load tags a live record with a status even if no
  // triple names it. The search then ends with nullopt.
  for (std::size_t p = Changes_.size(); p-- > 0;) {
    if (Changes_[p].Record == tag->Id && Changes_[p].Flags != kRowDeleted) return p;
  }
  return std::nullopt;
}

std::optional<TLiveEvent> TChangeLog::Undo(TRecordStore& live, std::size_t position) {
  // Copied because the entry leaves Changes_ at once. It leaves even when the result is nullopt,
  // so a caller that loops on ChangeCount makes progress.
  const TEntry entry = Changes_[position];
  Changes_.erase(Changes_.begin() + static_cast<std::ptrdiff_t>(position));
  switch (entry.Flags) {
    case kRowInserted: {
      const auto tag = TagById(entry.Record);
      // Without a tag this version is not live any more, for example because a later change
      // replaced or deleted it.
      if (tag == Tags_.end()) return std::nullopt;
      // Read before the erase, which invalidates tag.
      const std::size_t index = tag->Index;
      Tags_.erase(tag);
      Unplace(entry.Record);
      live.DeleteRecord(index);
      ShiftTags(index + 1, -1);
      // Later deletes were made with this record in the store.
      for (std::size_t p = position; p < Changes_.size(); ++p) {
        // A delete made at 7 after an insert at 5 now belongs at 6. Deletes before position saw
        // the store without this record and are left alone.
        if (Changes_[p].Flags == kRowDeleted && Changes_[p].LiveIndex > index) {
          --Changes_[p].LiveIndex;
        }
      }
      return TLiveEvent{TLiveEvent::TKind::Removed, index};
    }
    case kRowModified: {
      const auto tag = TagById(entry.Record);
      const std::optional<std::size_t> image = ImageOf(entry.Original);
      if (tag == Tags_.end() || !image) return std::nullopt;
      const std::size_t index = tag->Index;
      // Taken while the image still exists. The copy brings the before-image bit into the live
      // store, so the status is set again after it.
      const auto status =
          static_cast<std::uint8_t>(TRecordStore::Status(Images_.Record(*image)) & ~kRowOriginal);
      live.ReplaceWithCopy(index, Images_, Images_.Record(*image));
      TRecordStore::SetStatus(live.Record(index), status);
      Unplace(entry.Record);
      RemoveImage(entry.Original);
      // Status 0 means that the row was unchanged before this edit, so it gives up its tag and its
      // place. Otherwise the tag goes back to the older version's id, whose place is still in
      // Order_.
      if (status == 0) {
        Tags_.erase(tag);
        UnplaceUnchanged(entry.Original);
      } else {
        tag->Id = entry.Original;
      }
      return TLiveEvent{TLiveEvent::TKind::Replaced, index};
    }
    case kRowDeleted: {
      const std::optional<std::size_t> image = ImageOf(entry.Record);
      if (!image) return std::nullopt;
      // Changes can be undone out of order, so the store may be shorter than it was at the delete;
      // the record then goes to the end.
      const std::size_t index = std::min<std::size_t>(entry.LiveIndex, live.RecordCount());
      const auto status =
          static_cast<std::uint8_t>(TRecordStore::Status(Images_.Record(*image)) & ~kRowDeleted);
      live.InsertCopy(index, Images_, Images_.Record(*image));
      TRecordStore::SetStatus(live.Record(index), status);
      RemoveImage(entry.Record);
      // Before InsertTag, or the record's own new tag would be shifted too.
      ShiftTags(index, 1);
      if (status == 0) {
        UnplaceUnchanged(entry.Record);
      } else {
        InsertTag(index, entry.Record);
      }
      return TLiveEvent{TLiveEvent::TKind::Inserted, index};
    }
    // Load lets other flag values through; undoing such an entry just drops it from the log.
    default:
      return std::nullopt;
  }
}

void TChangeLog::Merge(TRecordStore& live) {
  // Must come before Tags_ is cleared, since the tags are what finds the changed records.
  for (const TTag& tag : Tags_) TRecordStore::SetStatus(live.Record(tag.Index), 0);
  Images_ = TRecordStore(Images_.Defs());
  ImageIds_.clear();
  Tags_.clear();
  Order_.clear();
  // NextId_ is not reset, so ids from before the merge are not given out again.
  Changes_.clear();
}

std::vector<TNetChange> TChangeLog::NetChanges(const TRecordStore& live) const {
  // By id (ids are below NextId_): what each version replaced, and where each one is.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> originalOf(NextId_, kNone);
  std::vector<std::uint32_t> imageOf(NextId_, kNone);
  std::vector<std::uint32_t> liveOf(NextId_, kNone);
  for (const TEntry& entry : Changes_) {
    if (entry.Flags == kRowModified) originalOf[entry.Record] = entry.Original;
  }
  for (std::size_t i = 0; i < ImageIds_.size(); ++i) {
    imageOf[ImageIds_[i]] = static_cast<std::uint32_t>(i);
  }
  for (const TTag& tag : Tags_) liveOf[tag.Id] = tag.Index;
  // Follows the replaced versions back to the oldest and returns its image: for a row edited
  // twice, the one from before the first edit; for a deleted row without edits, the deleted record
  // itself.
  const auto rootImage = [&](std::uint32_t id) -> const std::uint8_t* {
    // Each version replaces an earlier one, so the walk ends.
    while (originalOf[id] != kNone) id = originalOf[id];
    return imageOf[id] == kNone ? nullptr : Images_.Record(imageOf[id]);
  };
  std::vector<TNetChange> changes;
  changes.reserve(Changes_.size());
  // A row is reported once, at the entry of its latest version. Two edits leave two entries, but
  // the id of the first is no longer live, so just the second gives an Update.
  for (std::size_t p = 0; p < Changes_.size(); ++p) {
    const TEntry& entry = Changes_[p];
    if (entry.Flags == kRowInserted || entry.Flags == kRowModified) {
      const std::uint32_t index = liveOf[entry.Record];
      if (index == kNone) continue;  // a later change replaced or deleted it
      const std::uint8_t* current = live.Record(index);
      // Tests the record's status and not the entry's flags, so a row inserted and then edited is
      // an Insert with its present values.
      if ((TRecordStore::Status(current) & kRowInserted) != 0) {
        changes.push_back(
            {TNetChange::TKind::Insert, p, &live, current, &Images_, nullptr, index, entry.Record});
      } else if (const std::uint8_t* original = rootImage(entry.Record); original != nullptr) {
        changes.push_back({TNetChange::TKind::Update, p, &live, current, &Images_, original, index,
                           entry.Record});
      }
    } else if (entry.Flags == kRowDeleted) {
      const std::uint32_t image = imageOf[entry.Record];
      if (image == kNone) continue;
      const std::uint8_t* current = Images_.Record(image);
      if ((TRecordStore::Status(current) & kRowInserted) != 0) continue;  // never stored
      const std::uint8_t* original = rootImage(entry.Record);
      if (original == nullptr) continue;
      changes.push_back(
          {TNetChange::TKind::Delete, p, &Images_, current, &Images_, original, 0, entry.Record});
    }
  }
  return changes;
}

void TChangeLog::Accept(TRecordStore& live, const std::vector<TNetChange>& applied) {
  std::unordered_map<std::uint32_t, std::uint32_t> originalOf;
  for (const TEntry& entry : Changes_) {
    if (entry.Flags == kRowModified) originalOf[entry.Record] = entry.Original;
  }
  // The ids of the accepted rows' versions: the latest and those it replaced.
  std::unordered_set<std::uint32_t> chains;
  // Tags carry a row's latest id, so this set is matched against Tags_; chains also reaches the
  // older versions' entries, images and places.
  std::unordered_set<std::uint32_t> accepted;
  for (const TNetChange& change : applied) {
    accepted.insert(change.Record);
    for (std::uint32_t id = change.Record;;) {
      chains.insert(id);
      const auto at = originalOf.find(id);
      if (at == originalOf.end()) break;
      id = at->second;
    }
  }
  std::erase_if(Changes_, [&](const TEntry& entry) { return chains.contains(entry.Record); });
  // The images that stay are copied in their old order, together with their ids, so the two remain
  // parallel.
  TRecordStore images(Images_.Defs());
  std::vector<std::uint32_t> imageIds;
  for (std::size_t i = 0; i < ImageIds_.size(); ++i) {
    if (chains.contains(ImageIds_[i])) continue;
    images.InsertCopy(images.RecordCount(), Images_, Images_.Record(i));
    imageIds.push_back(ImageIds_[i]);
  }
  Images_ = std::move(images);
  ImageIds_ = std::move(imageIds);
  std::erase_if(Order_, [&](const TPlace& place) { return chains.contains(place.Id); });
  // The accepted live rows become unchanged records, each at its rank among them; the rows of
  // the log after that rank move one unchanged record further.
  std::vector<std::size_t> untagged;
  std::erase_if(Tags_, [&](const TTag& tag) {
    if (!accepted.contains(tag.Id)) return false;
    TRecordStore::SetStatus(live.Record(tag.Index), 0);
    untagged.push_back(tag.Index);
    return true;
  });
  std::vector<std::size_t> ranks;
  ranks.reserve(untagged.size());
  // Worked out once the accepted tags are gone, so that accepted records count one another as
  // unchanged. With tags at 1 and 3 and just 3 accepted, its rank is 2.
  for (const std::size_t index : untagged) ranks.push_back(UntaggedRank(index));
  std::sort(ranks.begin(), ranks.end());
  // Carried from place to place, which works because the ranks are sorted and the anchors do not
  // decrease. Anchor 2 with ranks 1 and 3 becomes 3: rank 1 is below 2, but rank 3 is not below 2
  // + 1.
  std::size_t moved = 0;
  for (TPlace& place : Order_) {
    while (moved < ranks.size() && ranks[moved] < place.Anchor + moved) ++moved;
    place.Anchor = static_cast<std::uint32_t>(place.Anchor + moved);
  }
}

// If the second of two unchanged records is edited, the rows are the first record, the
// before-image and the new version, with CHANGE_LOG 3 2 8. A delta leaves out the first record,
// and the value is 2 1 8.
TPacketRows TChangeLog::PacketRows(const TRecordStore& live, bool deltaOnly) const {
  TPacketRows out{TRecordStore(live.Defs()), {}};
  std::unordered_map<std::uint32_t, std::size_t> imageOf;
  std::unordered_map<std::uint32_t, std::size_t> liveOf;
  std::unordered_map<std::uint32_t, std::size_t> number;
  for (std::size_t i = 0; i < ImageIds_.size(); ++i) imageOf[ImageIds_[i]] = i;
  for (const TTag& tag : Tags_) liveOf[tag.Id] = tag.Index;
  std::size_t nextLive = 0;
  std::size_t nextTag = 0;
  std::size_t unchangedWritten = 0;
  // The next unchanged live record, written unless only the delta is wanted.
  const auto writeUnchanged = [&] {
    while (nextTag < Tags_.size() && Tags_[nextTag].Index == nextLive) {
      ++nextTag;
      ++nextLive;
    }
    if (!deltaOnly) out.Rows.InsertCopy(out.Rows.RecordCount(), live, live.Record(nextLive));
    // The counters advance for a delta too, or the anchors would not be reached.
    ++nextLive;
    ++unchangedWritten;
  };
  const std::size_t unchanged = UntaggedCount(live);
  for (const TPlace& place : Order_) {
    while (unchangedWritten < place.Anchor && unchangedWritten < unchanged) writeUnchanged();
    const std::uint8_t* record = nullptr;
    const TRecordStore* from = nullptr;
    if (const auto at = liveOf.find(place.Id); at != liveOf.end()) {
      record = live.Record(at->second);
      from = &live;
    } else if (const auto image = imageOf.find(place.Id); image != imageOf.end()) {
      record = Images_.Record(image->second);
      from = &Images_;
    } else {
      continue;
    }
    out.Rows.InsertCopy(out.Rows.RecordCount(), *from, record);
    // Taken after the insert, so the numbers start at 1.
    number[place.Id] = out.Rows.RecordCount();
  }
  while (unchangedWritten < unchanged) writeUnchanged();
  for (const TEntry& entry : Changes_) {
    const auto record = number.find(entry.Record);
    if (record == number.end()) continue;
    // Ids start at 1, so the 0 of an insert or delete is not found and is written as 0.
    const auto original = number.find(entry.Original);
    if (!out.ChangeLog.empty()) out.ChangeLog += ' ';
    out.ChangeLog += std::to_string(record->second) + ' ' +
                     std::to_string(original == number.end() ? 0 : original->second) + ' ' +
                     std::to_string(entry.Flags);
  }
  return out;
}

}  // namespace tamsora::clientdata
