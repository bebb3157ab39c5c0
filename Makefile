# Thin wrapper over CMake: `make demo` and `make test` are the two entry points.
JOBS ?= $(shell nproc)
BUILD_RELEASE := build/release
BUILD_SANITIZE := build/sanitize
DEMO_OUT := demo-out

.PHONY: all setup configure-release release sanitize demo test bench fuzz format clean

all: release

setup:
	@bash scripts/setup.sh

configure-release: setup
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null

release: configure-release
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

sanitize: setup
	cmake -S . -B $(BUILD_SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DVORMEL_SANITIZE=ON \
	    -DVORMEL_BUILD_BENCH=OFF >/dev/null
	cmake --build $(BUILD_SANITIZE) -j $(JOBS)

# The check exits 1 when it finds errors; only a failure to check (2) stops the demo.
demo: configure-release
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target vormel
	@mkdir -p $(DEMO_OUT)
	$(BUILD_RELEASE)/vormel --events examples/demo.mid
	$(BUILD_RELEASE)/vormel --no-config --voices data/sample.vif --text --errors --info \
	    -o $(DEMO_OUT) examples/demo.mid; \
	    status=$$?; [ $$status -le 1 ] || exit $$status
	@echo "Output files written to $(DEMO_OUT)/"

# Optimised and sanitized builds both run the whole suite.
test: release sanitize
	cd $(BUILD_RELEASE) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_SANITIZE) && ctest --output-on-failure -j $(JOBS)

bench: release
	$(BUILD_RELEASE)/walk_bench

# A whole check walk on mutated songs under AddressSanitizer and UBSan (clang,
# with libclang-rt-14-dev); FUZZ_SECONDS bounds the run.
FUZZ_SECONDS ?= 60
fuzz: setup
	CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DVORMEL_SANITIZE=ON \
	    -DVORMEL_BUILD_FUZZ=ON -DVORMEL_BUILD_TESTS=OFF -DVORMEL_BUILD_BENCH=OFF \
	    -DVORMEL_BUILD_APP=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target check_run_fuzzer
	@mkdir -p build/fuzz/corpus
	cp examples/demo.mid build/fuzz/corpus/
	build/fuzz/check_run_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 build/fuzz/corpus

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build $(DEMO_OUT)
