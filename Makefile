# Front door of the build: drives CMake in build/<preset>.
#   make run ARGS='--version'   build and run the command
#   make check                  build and run every test
#   make check PRESET=sanitize  the same under ASan and UBSan
#   make bench                  build and run the benchmarks
PRESET ?= release
BUILD_DIR ?= build/$(PRESET)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all build run check bench install uninstall clean deps

all: build

# Installs missing tools only when the build has not been configured yet,
# or when a tool it relies on has gone missing.
deps:
	@if ! command -v cmake >/dev/null 2>&1 || ! command -v msgfmt >/dev/null 2>&1 \
	    || ! command -v localedef >/dev/null 2>&1 \
	    || [ ! -f /usr/lib/i386-linux-gnu/libgtest.a ] \
	    || ! echo 'int main(){}' | g++ -m32 -x c++ - -o /dev/null >/dev/null 2>&1 \
	    || [ ! -f $(BUILD_DIR)/.deps-checked ]; then \
	  scripts/install-deps && mkdir -p $(BUILD_DIR) && touch $(BUILD_DIR)/.deps-checked; \
	fi

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake --preset $(PRESET) -B $(BUILD_DIR) $(CMAKE_ARGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vell >/dev/null
	$(BUILD_DIR)/vell $(ARGS)

check: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	bench/run-all $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

uninstall:
	@if [ -f $(BUILD_DIR)/install_manifest.txt ]; then \
	  xargs -d '\n' rm -f < $(BUILD_DIR)/install_manifest.txt; \
	  echo "removed the files listed in $(BUILD_DIR)/install_manifest.txt"; \
	else echo "nothing installed from $(BUILD_DIR)"; fi

clean:
	rm -rf build
