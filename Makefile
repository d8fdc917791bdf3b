# Thin wrapper over CMake: `make`, `make check`, `make demo`, `make bench`,
# `make install`, `make uninstall`, `make package`.
BUILD ?= build
PREFIX ?= /usr/local
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# ON or OFF sets PARE_WERROR (warnings as errors); empty keeps what $(BUILD)
# has (OFF in a new one). `make check` sets it ON.
WERROR ?=

.PHONY: all configure check demo install uninstall package clean bench fuzz fuzz-run

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(if $(WERROR),-DPARE_WERROR=$(WERROR)) $(CMAKE_FLAGS)

# The project's own check: no warning passes (`make check WERROR=OFF` lets
# them through).
check: WERROR = ON
check: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/* $(BUILD)/demo/
	@cd $(BUILD)/demo && for f in *.css *.js; do \
	  before=$$(wc -c < "$$f"); \
	  ../pare "$$f" || exit 1; \
	  after=$$(wc -c < "$$f"); \
	  printf '%-16s %6d bytes -> %6d bytes\n' "$$f" "$$before" "$$after"; \
	done
	@echo "minified copies are in $(BUILD)/demo (originals kept as *.old)"

# Benchmarks in their own Release build, so `make check` never builds them:
# the rules' throughput, then pare end to end against the I/O floor.
BENCH_BUILD ?= build-bench
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPARE_BENCH=ON -DPARE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/rules
	bench/e2e.sh $(BENCH_ARGS) $(BENCH_BUILD)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes exactly the files the last `make install` from $(BUILD) put in place.
uninstall:
	cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# A Debian package of pare and its manual page, in $(BUILD)/package/.
package: all
	cd $(BUILD) && cpack -G DEB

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
