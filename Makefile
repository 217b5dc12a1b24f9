# make          build the program, its tools and the tests into build/
# make run      build the program and its samples, and start it
# make test     build what the tests need and run the whole suite
# make bench    build and run the benchmarks
# make asan     build and test everything with AddressSanitizer and UBSan (build/asan/)
# make install  install the program (PREFIX=~/.local for yourself alone)
# make package  build its Debian package with dpkg-buildpackage (debian/), in
#               a copy of the tree, apart from build/, and check it with
#               lintian: build/package/lumette_<version>_<arch>.deb
#               (DEB_BUILD_OPTIONS=nocheck skips the tests it runs)
# make windows  cross-compile it for Windows (build/windows/lumette.exe)
# make mutate   break the application one small change at a time and see
#               that the tests notice (tools/mutate.py; not part of make test)
# make lint     the layout, shell and clang-tidy checks of the sources
# make ci       what CI runs, in a clean Debian root it makes (as root;
#               tools/ci_root.py, the same as .ci/run)
#
# Each target first checks the Debian packages it needs, and only those
# (tools/deps.sh SET...). WERROR=1 makes warnings errors (CI does).
BUILD := build
JOBS ?= $(shell nproc)
WERROR ?=
DEPS := tools/deps.sh

# Configured once; again on every run with WERROR=1, which sets warnings as
# errors in the cache, where they stay until the build is configured anew
# (make clean).
CONFIGURE = cmake --preset default $(if $(WERROR),-DCMAKE_COMPILE_WARNING_AS_ERROR=ON) >/dev/null
# A build configured before the tests' (or benchmarks') libraries were
# installed has left them out: configure it again once they are there.
RECONFIGURE_FOR = grep -q '^LUMETTE_HAVE_$(1):INTERNAL=ON' $(BUILD)/CMakeCache.txt || $(CONFIGURE)
BUILD_TARGETS = cmake --build $(BUILD) -j $(JOBS) $(if $(1),--target $(1))

# What an installation holds.
INSTALLED := lumette bmpdump man_pages

.PHONY: all deps run test bench asan install package windows mutate lint ci clean configure

all: configure
	@$(call BUILD_TARGETS,)

configure:
	@$(DEPS) build
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(WERROR)" ]; then $(CONFIGURE); fi

deps:
	@$(DEPS) build run tour check test bench lint package mutate windows wine

run: configure
	@$(DEPS) run
	@$(call BUILD_TARGETS,lumette samples)
	@tools/run.sh

test: configure
	@$(DEPS) run check test package windows wine
	@$(call RECONFIGURE_FOR,TESTS)
	@$(call BUILD_TARGETS,)
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: configure
	@$(DEPS) run bench
	@$(call RECONFIGURE_FOR,BENCH)
	@$(call BUILD_TARGETS,benchmarks)
	@tools/bench.py

asan:
	@$(DEPS) build run check test
	@cmake --preset asan >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)
	@ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS) --timeout 900

install: configure
	@$(DEPS) --advise run
	@$(call BUILD_TARGETS,$(INSTALLED))
	@cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

# The package's build runs the in-process tests (the check set) unless
# DEB_BUILD_OPTIONS holds nocheck.
package:
	@$(DEPS) build package $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),,check)
	@JOBS=$(JOBS) tools/package.sh $(BUILD)/package

# The application alone against the real Win32, with MinGW-w64; the CMake
# preset "windows" (tools/mingw-w64.cmake). Its warnings are always errors.
windows:
	@$(DEPS) windows
	@cmake --preset windows -B $(BUILD)/windows >/dev/null
	@cmake --build $(BUILD)/windows -j $(JOBS) --target lumette

# In a copy of the tree of its own, build/mutate/.
mutate:
	@$(DEPS) build run check test mutate
	@JOBS=$(JOBS) tools/mutate.py run

# The checks of the sources, on the build make test made (configured here
# when there is none). clang-tidy reads every source's compile command, the
# benchmarks' too, so their libraries are installed and configured first.
lint: configure
	@$(DEPS) lint bench
	@$(call RECONFIGURE_FOR,BENCH)
	@tools/check_format.sh
	@tools/check_shell.sh
	@tools/check_tidy.sh

ci:
	@.ci/run

clean:
	@rm -rf $(BUILD)
