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

# make install [PREFIX=dir] [LOCALEDIR=dir] [DESTDIR=staging-dir]
# PREFIX and LOCALEDIR are configured into the build, since the command has
# its catalogue directory built in: with PREFIX alone the catalogues go to
# PREFIX/share/locale. Without either, the configured values stay (at first
# /usr/local and /usr/share/locale). DESTDIR only stages the files.
INSTALL_LOCALEDIR = $(or $(LOCALEDIR),$(if $(PREFIX),$(abspath $(PREFIX))/share/locale))
INSTALL_SETTINGS = $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))) \
  $(if $(INSTALL_LOCALEDIR),-DVELL_LOCALEDIR=$(abspath $(INSTALL_LOCALEDIR)))

install: deps $(BUILD_DIR)/CMakeCache.txt
	$(if $(strip $(INSTALL_SETTINGS)),cmake -S . -B $(BUILD_DIR) $(INSTALL_SETTINGS) >/dev/null)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target package_files
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD_DIR)

# Removes what the last install from BUILD_DIR put down (its manifest, whose
# paths do not include DESTDIR: give the same DESTDIR again), and the manual's
# entry in the info directory's menu.
uninstall:
	@if [ -f $(BUILD_DIR)/install_manifest.txt ]; then \
	  awk -v root='$(DESTDIR)' '{ print root $$0 }' $(BUILD_DIR)/install_manifest.txt > $(BUILD_DIR)/uninstall_list.txt; \
	  grep '\.info$$' $(BUILD_DIR)/uninstall_list.txt | while IFS= read -r manual; do \
	    if [ -f "$$manual" ]; then install-info --delete --info-dir="$${manual%/*}" "$$manual" >/dev/null 2>&1; fi; \
	  done; \
	  xargs -d '\n' rm -f < $(BUILD_DIR)/uninstall_list.txt; \
	  echo "removed the files listed in $(BUILD_DIR)/install_manifest.txt$(if $(DESTDIR), under $(DESTDIR))"; \
	else echo "nothing installed from $(BUILD_DIR)"; fi

clean:
	rm -rf build
