// Memory between two pages that cannot be touched, so that a read or a
// write one byte outside what a test hands to the code under test faults
// at once instead of passing unseen.
#ifndef VELL_TESTS_GUARDED_MEMORY_H
#define VELL_TESTS_GUARDED_MEMORY_H

#include <cstddef>
#include <string>

// An unreadable page, then at least `readable` bytes (whole pages) that can
// be read and written, then another unreadable page. Bytes placed at the end
// of the readable part have nothing readable after them.
class GuardedMemory {
public:
  explicit GuardedMemory(size_t readable);
  ~GuardedMemory();
  GuardedMemory(const GuardedMemory &) = delete;
  GuardedMemory &operator=(const GuardedMemory &) = delete;

  // False when the pages could not be mapped or protected; nothing else may
  // then be used.
  bool ok() const { return begin_ != nullptr; }
  // The first readable byte, just after the leading guard page.
  char *begin() const { return begin_; }
  // The first byte of the trailing guard page: reading it faults.
  char *end() const { return begin_ + readable_; }
  size_t readable() const { return readable_; }

  // Copies count bytes so that the last of them is the last readable byte
  // (count at most readable()); returns the copy.
  char *place(const void *bytes, size_t count);
  // The bytes of text and a NUL, the NUL being the last readable byte.
  const char *place_terminated(const std::string &text);
  // The bytes of text without a NUL, ending where the guard page begins.
  const char *place_counted(const std::string &text);

  static size_t page_size();

private:
  char *area_ = nullptr;
  char *begin_ = nullptr;
  size_t readable_ = 0;
  size_t area_size_ = 0;
};

#endif
