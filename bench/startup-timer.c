/* Wall-clock start-up cost: starts a program the given number of times, one
 * after another, with standard output on /dev/null, and prints the mean time
 * of one run in nanoseconds and its mean count of minor page faults (pages
 * touched). Usage: startup-timer RUNS PROGRAM [ARGUMENT...] */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long long now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fputs("usage: startup-timer RUNS PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  long runs = strtol(argv[1], NULL, 10);
  if (runs <= 0) {
    fputs("startup-timer: RUNS must be a positive number\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  long long start = now_ns();
  for (long run = 0; run < runs; run++) {
    pid_t child;
    if (posix_spawn(&child, argv[2], &actions, NULL, argv + 2, environ) != 0) {
      perror("startup-timer: posix_spawn");
      return 1;
    }
    int status;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "startup-timer: %s did not exit with status 0\n", argv[2]);
      return 1;
    }
  }
  long long elapsed = now_ns() - start;
  struct rusage children;
  getrusage(RUSAGE_CHILDREN, &children);
  printf("%lld %.1f\n", elapsed / runs, (double)children.ru_minflt / (double)runs);
  posix_spawn_file_actions_destroy(&actions);
  return 0;
}
