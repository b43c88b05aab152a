// What a client dataset tells the parts that follow its records (its own index, filter and
// aggregates, and any other observer registered with it) when the live records change. Records
// are named by their position in the dataset's record store (0-based), which is not the
// dataset's record number once an index or filter orders or hides records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsora::clientdata {

enum class TRecordChange : std::uint8_t {
  Appended,  // a new record was stored at the end of the store
  Changed,   // the values of a stored record were replaced (a post, or a field write)
  Removing,  // the record is about to be removed; the later ones then move down by one
  Reset,     // the store was replaced or emptied (a load, CreateDataSet, Close); index unused
};

// A party that learns of every change of a dataset's live records. Called on the dataset's
// thread, after the change (before it for Removing, so the record can still be read); an
// observer must not change the dataset's records from the call. The dataset does not own it.
class IRecordObserver {
 public:
  virtual void RecordChanged(TRecordChange change, std::size_t storeIndex) = 0;

 protected:
  ~IRecordObserver() = default;
};

}  // namespace tamsora::clientdata
