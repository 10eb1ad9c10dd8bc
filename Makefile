# The two set-up commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
# `make test` says how long each stage took, its prerequisites' stages included.
test: export ORV_STAGE_LOG := $(shell mktemp -u /tmp/orv-stages.XXXXXX)

.PHONY: deps configure build run test bench fuzz clean

deps:
	@scripts/stage install scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@scripts/stage build cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app

# The tests CTest skipped are named at the end, so a real skip in a green run stands out; each
# entry's gtest report (Testing/gtest/) names the cases inside it. The tests stage takes
# neighbouring quick suites of a program in one process (ORV_CTEST_BATCH, orv_discover_tests).
test: build
	@rm -rf $(BUILD)/Testing/ctest-junit.xml $(BUILD)/Testing/gtest
	@cd $(BUILD) && ORV_CTEST_BATCH=1 $(CURDIR)/scripts/stage tests ctest --output-on-failure -j $(JOBS) --timeout 600 --output-junit Testing/ctest-junit.xml || { $(CURDIR)/scripts/skipped-tests Testing/ctest-junit.xml; $(CURDIR)/scripts/stage --summary; exit 1; }
	@ORV_ASAN_JOBS=$(JOBS) scripts/stage sanitizers scripts/sanitize-tests || { scripts/skipped-tests $(BUILD)/Testing/ctest-junit.xml; scripts/stage --summary; exit 1; }
	@FUZZ_JOBS=$(JOBS) scripts/stage fuzz scripts/fuzz-smoke || { scripts/skipped-tests $(BUILD)/Testing/ctest-junit.xml; scripts/stage --summary; exit 1; }
	@scripts/skipped-tests $(BUILD)/Testing/ctest-junit.xml
	@scripts/stage --summary

# The peers the benchmarks compare against (a browser, math renderers) are installed first.
bench: build
	@scripts/install-deps --dev
	@scripts/run-benches

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-asan-platform
