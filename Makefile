# Two entry points: `make demo` runs the main job on the bundled example,
# `make test` builds and runs every test, normally and under the sanitizers.
# Both first install what the machine lacks (scripts/install_dependencies.sh):
# the demo only what it needs (the compilers, CMake, and Node.js and wabt for
# the TeX engine that typesets the example), the tests everything they run.
BUILD ?= build
SAN_BUILD ?= build-san
JOBS ?= 2
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS ?= fuzz_code fuzz_code_change fuzz_doc fuzz_doc_change fuzz_html fuzz_pdf fuzz_lang_server fuzz_tex_log
FUZZ_SECONDS ?= 60

.PHONY: deps deps-demo deps-fuzz all demo test test-normal test-sanitize fuzz clean

deps:
	./scripts/install_dependencies.sh

deps-demo:
	./scripts/install_dependencies.sh demo

deps-fuzz:
	./scripts/install_dependencies.sh fuzz

all: deps-demo
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	./examples/run_demo.sh $(BUILD)

test: test-normal test-sanitize

test-normal: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUX_WERROR=ON -DDRUX_TESTS=ON -DDRUX_TEX_ENGINE=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDRUX_WERROR=ON -DDRUX_SANITIZE=ON -DDRUX_TESTS=ON -DDRUX_TEX_ENGINE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS on
# the end-to-end cases' inputs; fails when a target finds a crash.
fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DDRUX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
