/*
 * Maps one anonymous area whose first and last pages are made inaccessible, and copies test bytes
 * flush against the last one.
 */
#include "guarded_memory.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

size_t GuardedMemory::page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

GuardedMemory::GuardedMemory(size_t readable) {
  size_t page = page_size();
  // Zero still gets one page. With pages of 4096 bytes, 5000 gives 2 and the mapping takes 4.
  size_t pages = readable == 0 ? 1 : (readable + page - 1) / page;
  size_t size = (pages + 2) * page;
  void *area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED)
    return;
  char *bytes = static_cast<char *>(area);
  if (mprotect(bytes, page, PROT_NONE) != 0 ||
      mprotect(bytes + (pages + 1) * page, page, PROT_NONE) != 0) {
    munmap(area, size);
    return;
  }
  // Stored only once both guards stand, so that after a failure ok() is false and the destructor
  // unmaps nothing.
  area_ = bytes;
  area_size_ = size;
  begin_ = bytes + page;
  readable_ = pages * page;
}

GuardedMemory::~GuardedMemory() {
  if (area_ != nullptr)
    munmap(area_, area_size_);
}

char *GuardedMemory::place(const void *bytes, size_t count) {
  char *at = end() - count;
  if (count != 0)
    memcpy(at, bytes, count);
  return at;
}

const char *GuardedMemory::place_terminated(const std::string &text) {
  return place(text.c_str(), text.size() + 1);
}

const char *GuardedMemory::place_counted(const std::string &text) {
  return place(text.data(), text.size());
}
