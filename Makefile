# Front door of the build: drives CMake in build/<preset>. `make help` lists
# the targets and the variables.
PRESET ?= release
BUILD_DIR ?= build/$(PRESET)
# make install and make uninstall use a build directory of their own, so that
# an installation's settings never reach the build that the tests run on.
# BUILD_DIR given on the command line or in the environment is used instead.
INSTALL_BUILD_DIR ?= $(if $(filter file default undefined,$(origin BUILD_DIR)),build/install-$(PRESET),$(BUILD_DIR))
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
CMAKE_ARGS ?=
CTEST_ARGS ?=
# no: never run scripts/install-deps (a package build, or a test that runs
# make inside a configured build).
INSTALL_DEPS ?= yes

MAKEFLAGS += --no-print-directory

.PHONY: all help configure build run check bench install uninstall clean distclean deps deb

all: build

# Pairs of a name and its description, in two columns: the second starts at
# the same place on every line, and a name too long for the first column
# (a variable's value can be any length) gets a line of its own.
columns = printf '%s\t%s\n'
aligned = awk -F '\t' '{ if (length($$1) > 32) printf "  %s\n  %-32s %s\n", $$1, "", $$2; \
  else printf "  %-32s %s\n", $$1, $$2 }'

help:
	@echo 'Targets:'
	@$(columns) \
	  build 'configure (first time) and build everything, tests included' \
	  run 'build the command and run it: make run ARGS=--version' \
	  check 'build and run every test (CTest)' \
	  bench 'build and run the benchmarks (bench/run-all)' \
	  install 'build what is installed and install it (own build directory)' \
	  uninstall 'remove what the last install from that directory put down' \
	  deb 'build the Debian package vell_*_i386.deb in build/deb/' \
	  clean 'remove BUILD_DIR (build/PRESET); distclean: all of build/' \
	  deps 'install missing tools through scripts/install-deps (root)' \
	  help 'this list' | $(aligned)
	@echo 'Variables (now):'
	@$(columns) \
	  'PRESET=$(PRESET)' 'release, sanitize (ASan+UBSan), fuzz (clang)' \
	  'BUILD_DIR=$(BUILD_DIR)' 'build directory of build, run, check, bench, clean' \
	  'INSTALL_BUILD_DIR=$(INSTALL_BUILD_DIR)' 'build directory of install and uninstall' \
	  'JOBS=$(JOBS)' 'parallel build and test jobs' \
	  'ARGS=...' 'arguments of the command for run' \
	  'CMAKE_ARGS=...' 'extra cmake arguments; given, they reconfigure' \
	  'CTEST_ARGS=...' "extra ctest arguments: -R HelpScreen, -LE long" \
	  'PREFIX=dir (or prefix=dir)' 'install prefix; /usr/local without it' \
	  'LOCALEDIR=dir (or localedir=dir)' 'catalogue directory; PREFIX/share/locale with' \
	  '' 'PREFIX, /usr/share/locale without' \
	  'DESTDIR=dir' 'staging root for install and uninstall' \
	  'INSTALL_DEPS=$(INSTALL_DEPS)' 'no: never run scripts/install-deps' | $(aligned)
	@echo 'The environment'"'"'s CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS are added to the'
	@echo 'project'"'"'s flags when a build directory is first configured.'

# Installs what is missing (scripts/install-deps looks for each tool itself,
# in a tenth of a second when nothing is).
deps:
	@if [ '$(INSTALL_DEPS)' != no ]; then scripts/install-deps; fi

# $(call configure,DIR,ARGS,FIRST_ARGS) configures DIR from the preset on
# first use, with ARGS, FIRST_ARGS and CMAKE_ARGS; later, ARGS or CMAKE_ARGS
# given reconfigure it. DIR/.configured marks a configure that succeeded: a
# failed one leaves a cache but no build system, and the next call configures
# from the preset again instead of building in a broken tree.
define configure
	@if [ ! -f $(1)/.configured ]; then \
	  echo "configuring $(1) (preset $(PRESET); log: $(1)/configure.log)"; \
	  mkdir -p $(1) && cmake --preset $(PRESET) -B $(1) $(3) $(2) $(CMAKE_ARGS) > $(1)/configure.log 2>&1 \
	    || { cat $(1)/configure.log; exit 1; }; \
	  touch $(1)/.configured; \
	elif [ -n '$(strip $(2) $(CMAKE_ARGS))' ]; then \
	  echo "reconfiguring $(1): $(strip $(2) $(CMAKE_ARGS))"; \
	  rm -f $(1)/.configured; \
	  cmake -S . -B $(1) $(2) $(CMAKE_ARGS) > $(1)/configure.log 2>&1 \
	    || { cat $(1)/configure.log; exit 1; }; \
	  touch $(1)/.configured; \
	fi
endef

configure: deps
	$(call configure,$(BUILD_DIR),)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vell >/dev/null
	$(BUILD_DIR)/vell $(ARGS)

check: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: deps
	$(call configure,$(BUILD_DIR),-DVELL_BENCHMARKS=ON)
	@echo "building the benchmarks (target benchmarks) in $(BUILD_DIR)"
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	bench/run-all $(BUILD_DIR)

# make install [PREFIX=dir] [LOCALEDIR=dir] [DESTDIR=staging-dir]
# Every install configures its prefix and catalogue directory from the
# command line alone, so that an earlier install's never stays: the prefix is
# PREFIX, else /usr/local; the catalogue directory, which is compiled into the
# command, is LOCALEDIR, else PREFIX/share/locale with PREFIX, else
# /usr/share/locale (CMAKE_ARGS, given, come after and win). DESTDIR only
# stages the files; it is kept beside the manifest for make uninstall.
# prefix= and localedir=, of the usual conventions, are the same variables.
# $(call alias,NAME,name): name=, given, is NAME= spelt otherwise; two
# different values are refused.
define alias
ifneq ($$(origin $(2)),undefined)
  ifneq ($$(origin $(1)),undefined)
    ifneq ($$($(1)),$$($(2)))
      $$(error $(1)=$$($(1)) and $(2)=$$($(2)) differ: give one of them)
    endif
  endif
  $(1) := $$($(2))
endif
endef
$(eval $(call alias,PREFIX,prefix))
$(eval $(call alias,LOCALEDIR,localedir))
INSTALL_PREFIX = $(if $(PREFIX),$(abspath $(PREFIX)),/usr/local)
INSTALL_LOCALEDIR = $(abspath $(or $(LOCALEDIR),$(if $(PREFIX),$(PREFIX)/share/locale,/usr/share/locale)))
INSTALL_SETTINGS = -DCMAKE_INSTALL_PREFIX=$(INSTALL_PREFIX) -DVELL_LOCALEDIR=$(INSTALL_LOCALEDIR)
STAGE = $(if $(DESTDIR),$(abspath $(DESTDIR)))
# The value of a cache entry of the install build: what it really uses.
install_setting = $$(sed -n 's/^$(1):[A-Z]*=//p' $(INSTALL_BUILD_DIR)/CMakeCache.txt)

install: deps
	$(call configure,$(INSTALL_BUILD_DIR),$(INSTALL_SETTINGS),-DBUILD_TESTING=OFF)
	cmake --build $(INSTALL_BUILD_DIR) -j $(JOBS) --target package_files
	@echo "installing into $(call install_setting,CMAKE_INSTALL_PREFIX)$(if $(STAGE), (staged under $(STAGE)))," \
	  "catalogues in $(call install_setting,VELL_LOCALEDIR)"
	DESTDIR='$(STAGE)' cmake --install $(INSTALL_BUILD_DIR)
	@printf '%s\n' '$(STAGE)' > $(INSTALL_BUILD_DIR)/install_destdir.txt

# Removes what the last install from INSTALL_BUILD_DIR put down (its manifest,
# whose paths do not include DESTDIR), and the manual's entry in the info
# directory's menu. It refuses when DESTDIR differs from that install's: the
# paths would name other files than those it installed.
uninstall:
	@manifest=$(INSTALL_BUILD_DIR)/install_manifest.txt; \
	if [ ! -f $$manifest ]; then echo "nothing installed from $(INSTALL_BUILD_DIR)"; exit 0; fi; \
	if [ ! -f $(INSTALL_BUILD_DIR)/install_destdir.txt ]; then \
	  echo "uninstall: $$manifest does not say which DESTDIR it was installed with; install again first" >&2; \
	  exit 1; \
	fi; \
	installed_root=$$(cat $(INSTALL_BUILD_DIR)/install_destdir.txt); \
	if [ "$$installed_root" != '$(STAGE)' ]; then \
	  echo "uninstall: $$manifest was installed with DESTDIR='$$installed_root', not DESTDIR='$(STAGE)'; give the same DESTDIR" >&2; \
	  exit 1; \
	fi; \
	awk -v root='$(STAGE)' '{ print root $$0 }' $$manifest > $(INSTALL_BUILD_DIR)/uninstall_list.txt; \
	if [ -z '$(STAGE)' ]; then \
	  grep '\.info$$' $(INSTALL_BUILD_DIR)/uninstall_list.txt | while IFS= read -r manual; do \
	    if [ -f "$$manual" ]; then install-info --delete --info-dir="$${manual%/*}" "$$manual" >/dev/null 2>&1; fi; \
	  done; \
	fi; \
	xargs -d '\n' rm -f < $(INSTALL_BUILD_DIR)/uninstall_list.txt; \
	echo "removed the files listed in $$manifest$(if $(STAGE), under $(STAGE))"

# The Debian package, from a copy of the committed tree (as from a clean
# clone), into build/deb/.
deb:
	JOBS=$(JOBS) scripts/build-deb build/deb

# Removes the build directory that BUILD_DIR (or PRESET) names, and only a
# directory that a build made.
clean:
	@if [ -d '$(BUILD_DIR)' ] && [ ! -f '$(BUILD_DIR)/CMakeCache.txt' ] && [ ! -f '$(BUILD_DIR)/.configured' ] \
	    && [ ! -f '$(BUILD_DIR)/.deps-checked' ] && [ ! -f '$(BUILD_DIR)/configure.log' ]; then \
	  echo "clean: $(BUILD_DIR) is not a build directory; not removing it" >&2; exit 1; \
	fi
	rm -rf '$(BUILD_DIR)'

distclean:
	rm -rf build
