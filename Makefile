JOBS ?= $(shell nproc)

.PHONY: deps run build test bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKORVIX_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/bin/Korvix

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKORVIX_SANITIZE=ON -DKORVIX_TESTS=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKORVIX_TESTS=OFF -DKORVIX_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bin/*_bench; do $$b; done

clean:
	rm -rf build
