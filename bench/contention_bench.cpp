// Quoting from many threads at once in one multibyte locale, with and without
// a printability set of its own: pairs of render_quoted calls (measure, then
// fill) in STYLE_C on a short mixed text, counted for a fixed time.
//
// Usage: contention_bench with-set|without-set THREADS SECONDS
// Prints the pairs a second. Run from bench/contention, which sets LOCPATH to
// the build's test locales.
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>

#include "quoting.h"

namespace {

// The measured locale, GB18030: its characters go through the kept decoder
// answers when it has a set, and through the C library's decoder without.
constexpr const char *measured_locale = "zh_CN.GB18030";
// Multibyte locales that take every set before the measured one asks.
constexpr const char *set_takers[] = {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "ja_JP.EUC-JP"};

// ASCII, two- and four-byte GB18030 characters, a backslash and a newline.
constexpr char text[] = "file \xC4\xE3\xBA\xC3-\x81\x30\x81\x30 a\\b\n.txt";

size_t quote_c(char *buffer, size_t size, const char *arg, size_t arg_size) {
  return render_quoted(buffer, size, arg, arg_size, STYLE_C, 0, nullptr, nullptr, nullptr);
}

std::atomic<bool> running{true};
std::atomic<bool> started{false};

struct Worker {
  pthread_t thread;
  unsigned long pairs = 0;
  char sink = 0;
};

void *quote_until_stopped(void *argument) {
  Worker &worker = *static_cast<Worker *>(argument);
  char buffer[128];
  while (!started.load(std::memory_order_acquire)) {
  }
  unsigned long pairs = 0;
  while (running.load(std::memory_order_relaxed)) {
    size_t length = quote_c(nullptr, 0, text, sizeof text - 1);
    quote_c(buffer, length + 1 < sizeof buffer ? length + 1 : sizeof buffer, text, sizeof text - 1);
    worker.sink ^= buffer[0];
    ++pairs;
  }
  worker.pairs = pairs;
  return nullptr;
}

void quote_once_in(const char *locale) {
  if (setlocale(LC_ALL, locale) == nullptr) {
    fprintf(stderr, "contention_bench: locale %s is missing\n", locale);
    exit(2);
  }
  char buffer[64];
  quote_c(buffer, sizeof buffer, "\xC4\xE3 \xE9", SIZE_MAX);
}

double seconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4 || (strcmp(argv[1], "with-set") != 0 && strcmp(argv[1], "without-set") != 0)) {
    fprintf(stderr, "usage: contention_bench with-set|without-set THREADS SECONDS\n");
    return 2;
  }
  int thread_count = atoi(argv[2]);
  double duration = atof(argv[3]);
  if (thread_count < 1 || thread_count > 1024 || duration <= 0)
    return 2;
  if (strcmp(argv[1], "without-set") == 0)
    for (const char *locale : set_takers)
      quote_once_in(locale);
  quote_once_in(measured_locale);

  Worker *workers = new Worker[thread_count];
  for (int k = 0; k < thread_count; ++k)
    if (pthread_create(&workers[k].thread, nullptr, quote_until_stopped, &workers[k]) != 0)
      return 1;
  double begin = seconds_now();
  started.store(true, std::memory_order_release);
  timespec pause = {static_cast<time_t>(duration),
                    static_cast<long>((duration - static_cast<time_t>(duration)) * 1e9)};
  nanosleep(&pause, nullptr);
  running.store(false, std::memory_order_relaxed);
  unsigned long total = 0;
  for (int k = 0; k < thread_count; ++k) {
    pthread_join(workers[k].thread, nullptr);
    total += workers[k].pairs;
  }
  double elapsed = seconds_now() - begin;
  printf("%.0f\n", total / elapsed);
  delete[] workers;
  return 0;
}
