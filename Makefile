# Thin wrapper over CMake: `make demo` and `make test` are the two entry points.
JOBS ?= $(shell nproc)
BUILD_RELEASE := build/release
BUILD_SANITIZE := build/sanitize
DEMO_OUT := demo-out
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all setup configure-release release sanitize demo gui test install deb bench fuzz format \
    rules-page clean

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
	$(BUILD_RELEASE)/vormel --no-config --voices data/sample.vif --text --errors --info --html \
	    -o $(DEMO_OUT) examples/demo.mid; \
	    status=$$?; [ $$status -le 1 ] || exit $$status
	@echo "Output files written to $(DEMO_OUT)/"

gui: configure-release
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target vormel-gui
	$(BUILD_RELEASE)/vormel-gui

# Optimised and sanitized builds both run the whole suite. A test that fails
# is run once more before the suite fails (its first failure still shows): the
# browser and X server tests wait on other processes of a loaded machine.
# CTEST_RETRY= turns that off.
CTEST_RETRY ?= --repeat until-pass:2
test: release sanitize
	cd $(BUILD_RELEASE) && ctest --output-on-failure -j $(JOBS) $(CTEST_RETRY)
	cd $(BUILD_SANITIZE) && ctest --output-on-failure -j $(JOBS) $(CTEST_RETRY)

# The optimised build configured for PREFIX (the manual pages name its folders)
# and installed below DESTDIR: make install PREFIX=/usr DESTDIR=/tmp/stage
install: setup
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	    >/dev/null
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_RELEASE)

# vormel_VERSION_ARCH.deb (the command line) and vormel-gui_VERSION_ARCH.deb (the
# desktop program) in this folder, for /usr: sudo apt install ./vormel_*.deb
deb: setup
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	rm -f build/deb/*.deb
	cd $(BUILD_RELEASE) && cpack -G DEB -B $(CURDIR)/build/deb
	cp build/deb/*.deb .

bench: release
	$(BUILD_RELEASE)/walk_bench

# The libFuzzer targets of fuzz/ under AddressSanitizer and UBSan (clang, with
# libclang-rt-14-dev), each run for FUZZ_SECONDS on its seed corpus, which
# make_fuzz_corpus writes and the demo song and sample voice list join. At -O1:
# the unoptimised build runs the check target about ten times slower.
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build/fuzz
FUZZ_TARGETS := check_run_fuzzer adjust_roundtrip_fuzzer reader_agreement_fuzzer \
    preference_file_fuzzer voice_info_fuzzer
fuzz: setup
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORMEL_SANITIZE=ON \
	    "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
	    -DVORMEL_BUILD_FUZZ=ON -DVORMEL_BUILD_TESTS=OFF -DVORMEL_BUILD_BENCH=OFF \
	    -DVORMEL_BUILD_APP=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS) make_fuzz_corpus
	$(FUZZ_BUILD)/make_fuzz_corpus $(FUZZ_BUILD)/corpus
	cp examples/demo.mid $(FUZZ_BUILD)/corpus/check_run_fuzzer/
	cp examples/demo.mid $(FUZZ_BUILD)/corpus/adjust_roundtrip_fuzzer/
	cp examples/demo.mid $(FUZZ_BUILD)/corpus/reader_agreement_fuzzer/
	cp data/sample.vif $(FUZZ_BUILD)/corpus/voice_info_fuzzer/
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@for t in $(FUZZ_TARGETS); do \
	    echo "== $$t: $(FUZZ_SECONDS) s"; \
	    $(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	        -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	        $(FUZZ_BUILD)/corpus/$$t 2>$(FUZZ_BUILD)/$$t.log \
	        || { tail -n 60 $(FUZZ_BUILD)/$$t.log; exit 1; }; \
	    grep -E '^(Done|stat::number_of_executed_units)' $(FUZZ_BUILD)/$$t.log; \
	done

# docs/rules.md from the rule catalogue; a test fails while the two differ.
rules-page: configure-release
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target rules-page

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build $(DEMO_OUT) vormel_*.deb vormel-gui_*.deb
