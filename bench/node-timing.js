// What both node sides of the host-versus-node benchmarks share: the timing loop, and reading
// the medians that the host's Google Benchmark run wrote as JSON.
"use strict";
const fs = require("fs");
const { performance } = require("perf_hooks");

// Median of repeated timings in milliseconds, after warming up for as long.
function median(work, seconds) {
  const warmUntil = performance.now() + seconds * 1000;
  while (performance.now() < warmUntil) work();
  const times = [];
  const until = performance.now() + seconds * 1000;
  while (performance.now() < until || times.length < 10) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

// The median real time of every benchmark in a results file, by the benchmark's name.
function hostMedians(resultsPath) {
  const host = {};
  for (const b of JSON.parse(fs.readFileSync(resultsPath, "utf8")).benchmarks) {
    if (b.aggregate_name === "median") host[b.run_name.split("/")[0]] = b.real_time;
  }
  return host;
}

module.exports = { median, hostMedians };
