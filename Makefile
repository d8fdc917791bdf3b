# Thin wrapper over CMake: `make`, `make check`, `make demo`, `make bench`,
# `make install`, `make uninstall`, `make package`, `make cross ARCH=arm64`.
BUILD ?= build
PREFIX ?= /usr/local
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# ON or OFF sets PARE_WERROR (warnings as errors); empty keeps what $(BUILD)
# has (OFF in a new one). .ci/run sets it ON; `make check` leaves it, so
# that it reuses what `make demo` compiled.
WERROR ?=

.PHONY: all configure tool check demo install uninstall package clean bench fuzz fuzz-run cross

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(if $(WERROR),-DPARE_WERROR=$(WERROR)) $(CMAKE_FLAGS)

# pare and pare-check alone, without the tests (nor GoogleTest).
tool: configure
	cmake --build $(BUILD) -j $(JOBS) --target pare pare-check

# Builds what `make demo` did not (the tests, where GoogleTest is found) and
# runs every test.
check: all
	@ctest --test-dir $(BUILD) -N 2>/dev/null | grep -q '^Total Tests: [1-9]' || { \
	  echo "make check: no tests in $(BUILD): they need GoogleTest, which CMake did not find" \
	    "(or PARE_TESTS is OFF). On Debian or Ubuntu: sudo apt-get install libgtest-dev," \
	    "then make check again." >&2; exit 1; }
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: tool
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/* $(BUILD)/demo/
	@cd $(BUILD)/demo && for f in *.css *.js; do \
	  before=$$(wc -c < "$$f"); \
	  ../pare "$$f" || exit 1; \
	  after=$$(wc -c < "$$f"); \
	  printf '%-16s %6d bytes -> %6d bytes\n' "$$f" "$$before" "$$after"; \
	done
	@echo "minified copies are in $(BUILD)/demo (originals kept as *.old)"

# Benchmarks in their own Release build, so `make check` never builds them:
# the rules' throughput, pare end to end against the I/O floor, then pare
# over a tree of many files against the per-file floor.
BENCH_BUILD ?= build-bench
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPARE_BENCH=ON -DPARE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/rules
	bench/e2e.sh $(BENCH_ARGS) $(BENCH_BUILD)
	bench/many.sh $(BENCH_BUILD)

# Stripped, as the package's pare is. DESTDIR=DIR puts the files below DIR
# (DIR$(PREFIX)/bin/pare), for staging; `make uninstall` takes the same.
install: tool
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Removes exactly the files the last `make install` from $(BUILD) put in place.
uninstall:
	cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# A Debian package of pare and its manual page, in $(BUILD)/package/. CPack
# talks at length; its log is shown only where it fails. `make package
# ARCH=win64` makes pare-VERSION-win64.zip in $(CROSS_BUILD)/package/ (after
# `make cross ARCH=win64`).
ifeq ($(ARCH),win64)
package:
	cmake --build $(CROSS_BUILD) --target zip_package
else
package: tool
	@cd $(BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
	@sed -n 's/^CPack: - package: \(.*\) generated\.$$/package: \1/p' $(BUILD)/cpack.log
endif

clean:
	rm -rf $(BUILD)

# libFuzzer targets (clang), in their own build directory; not part of check.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DPARE_FUZZ=ON -DPARE_TESTS=OFF -DPARE_STATIC=OFF -DPARE_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs each target for FUZZ_SECONDS from the seed corpus (fuzz/run.sh).
fuzz-run: fuzz
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A cross build for another CPU with Debian's cross compiler, and every test
# run under qemu-user: `make cross ARCH=arm64` or `make cross ARCH=s390x`, in
# build-ARCH/ (needs g++-aarch64-linux-gnu or g++-s390x-linux-gnu,
# qemu-user-static and libgtest-dev, whose sources are built for the target).
# `make cross ARCH=win64` builds pare.exe for 64-bit Windows with mingw-w64
# and runs its tests under wine (needs g++-mingw-w64-x86-64 and wine64; see
# cmake/win64.cmake).
ARCH ?= arm64
CROSS_CPU_arm64 = aarch64
CROSS_CPU_s390x = s390x
CROSS_CPU_win64 = x86_64
CROSS_CPU = $(CROSS_CPU_$(ARCH))
CROSS_BUILD ?= build-$(ARCH)
CROSS_LINUX = -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$(CROSS_CPU) \
  -DCMAKE_CXX_COMPILER=$(CROSS_CPU)-linux-gnu-g++ \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-$(CROSS_CPU)-static;-L;/usr/$(CROSS_CPU)-linux-gnu"
CROSS_TARGET_win64 = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/win64.cmake
CROSS_TARGET = $(or $(CROSS_TARGET_$(ARCH)),$(CROSS_LINUX))
cross:
	@test -n "$(CROSS_CPU)" || { echo "make cross: ARCH must be arm64, s390x or win64" >&2; exit 2; }
	cmake -S . -B $(CROSS_BUILD) -DCMAKE_BUILD_TYPE=Release $(CROSS_TARGET) \
	  -DPARE_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(CROSS_BUILD) -j $(JOBS)
	ctest --test-dir $(CROSS_BUILD) --output-on-failure -j $(JOBS)
