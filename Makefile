# Kestrana: the two plug-in DLLs, their tests under wine, and the native sanitizer build.
#   make           both deliverables into out/
#   make test      set-up, x64 and x86 builds and their tests under wine, native sanitizer build and tests
#   make bench     the benchmarks (x64 under wine)
#   make bench-native  the readers' benchmarks in a native build without sanitizers, beside md4c and cmark-gfm
#   make fuzz      each fuzz target for FUZZ_SECONDS seconds
#   make demo      the 64-bit plug-in and the Lister-like host alone, and the sample document shown in it
#                  (out/sample.png)
#   make random    the host's random input mode, long (RANDOM_SEED, RANDOM_STEPS, RANDOM_BIG in MB)
#   make dist      the release zip out/Kestrana-<version>.zip that Total Commander installs by itself
SHELL := /bin/bash
MAKEFLAGS += --no-print-directory
BUILD ?= build
OUT ?= out
FUZZ_SECONDS ?= 60
RANDOM_SEED ?= 1
RANDOM_STEPS ?= 3000
RANDOM_BIG ?= 10
JOBS ?= $(shell nproc)

X64 := $(BUILD)/x64
X86 := $(BUILD)/x86
NATIVE := $(BUILD)/native
NATIVE_BENCH := $(BUILD)/native-bench
PREFIX := $(BUILD)/wineprefix
PREFIX32 := $(BUILD)/wineprefix32
SESSION := scripts/wine-session.sh $(PREFIX)
SESSION32 := scripts/wine-session.sh --x86 $(PREFIX32)

.PHONY: all setup x64 x86 native test test-x64 test-x86 test-native bench bench-native fuzz demo random dist clean

all: x64 x86
	@mkdir -p $(OUT)
	@for f in $(X64)/Kestrana.wlx64 $(X86)/Kestrana.wlx; do [ ! -f $$f ] || cp $$f $(OUT)/; done
	@ls $(OUT) 2>/dev/null || true

setup:
	@scripts/setup.sh

$(X64)/build.ninja:
	cmake -S . -B $(X64) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-mingw.cmake
$(X86)/build.ninja:
	cmake -S . -B $(X86) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
$(NATIVE)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(NATIVE) -G Ninja -DKESTRANA_NATIVE=ON -DKESTRANA_FUZZ=ON
$(NATIVE_BENCH)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(NATIVE_BENCH) -G Ninja -DKESTRANA_NATIVE=ON -DKESTRANA_SANITIZE=OFF \
		-DCMAKE_BUILD_TYPE=Release

x64: $(X64)/build.ninja
	ninja -C $(X64) -j $(JOBS)
x86: $(X86)/build.ninja
	ninja -C $(X86) -j $(JOBS)
native: $(NATIVE)/build.ninja
	ninja -C $(NATIVE) -j $(JOBS)

test-x64: x64
	scripts/check-exports.sh $(X64)
	$(SESSION) ctest --test-dir $(X64) --output-on-failure -j $(JOBS)
test-x86: x86
	scripts/check-exports.sh $(X86)
	@if why=$$(scripts/probe-x86.sh); then \
	  $(SESSION32) ctest --test-dir $(X86) --output-on-failure -j $(JOBS); \
	else echo "test-x86: skipped, x86 tests cannot run here: $$why"; fi
test-native: native
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

test: setup
	$(MAKE) test-x64
	$(MAKE) test-x86
	$(MAKE) test-native

bench: x64
	$(SESSION) ninja -C $(X64) run-bench

bench-native: setup $(NATIVE_BENCH)/build.ninja
	ninja -C $(NATIVE_BENCH) -j $(JOBS) run-bench

fuzz: native
	scripts/fuzz.sh $(NATIVE) $(FUZZ_SECONDS)

# Only what the sample needs, so that a newcomer sees it soon: the tests and the x86 build wait for `make test`.
demo: $(X64)/build.ninja
	ninja -C $(X64) -j $(JOBS) kestrana_dll ListerHost
	@mkdir -p $(OUT) && cp $(X64)/Kestrana.wlx64 $(OUT)/
	scripts/demo.sh $(X64) $(PREFIX) $(OUT)

random: x64
	$(SESSION) scripts/wine-run.sh $(abspath $(X64)/tools/ListerHost.exe) $(abspath $(X64)/Kestrana.wlx64) \
		--random $(RANDOM_SEED) $(RANDOM_STEPS) --big $(RANDOM_BIG)

dist: all
	scripts/make-dist.sh $(OUT) $(X64) $(X86)

clean:
	rm -rf $(BUILD) $(OUT)
