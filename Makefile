# make        build everything into build/ (the program and tools in build/bin/)
# make run    build what is missing and start Lumette
# make test   build and run the whole suite
# make bench  build and run the benchmarks
# make asan   build and test with AddressSanitizer and UBSan (build/asan/)
BUILD := build
JOBS ?= $(shell nproc)

.PHONY: all deps run test bench asan install clean

all: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/deps.sh

$(BUILD)/build.ninja:
	@cmake --preset default >/dev/null

run: all
	@tools/run.sh

test: all
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: all
	@tools/bench.sh

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)
	@ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS) --timeout 900

install: all
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	@rm -rf $(BUILD)
