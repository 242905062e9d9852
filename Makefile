# The two commands of the README.
BUILD ?= build
OUT ?= out/quickstart
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p $(OUT)
	cp examples/quickstart/GridelleSettings.txt $(OUT)/
	cd $(OUT) && $(CURDIR)/$(BUILD)/gridelle </dev/null
	@echo
	@echo "Output files are in $(OUT)/"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) out
