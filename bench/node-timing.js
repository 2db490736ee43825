// What both node sides of the host-versus-node benchmarks share: the timing loop, reading the
// times that the host's Google Benchmark run wrote as JSON, and the rounds. The scripts that run
// them alternate the two sides round by round, so both see the same load, and a comparison is the
// median of the rounds' own ratios.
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
  return middle(times);
}

function middle(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const half = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}

// The real time of every benchmark in a results file, by the benchmark's name: the median where
// the run had repetitions, else the run itself.
function hostMedians(resultsPath) {
  const host = {};
  const runs = JSON.parse(fs.readFileSync(resultsPath, "utf8")).benchmarks;
  for (const b of runs) {
    if (b.run_type === "iteration" && !b.error_occurred) host[b.run_name.split("/")[0]] = b.real_time;
  }
  for (const b of runs) {
    if (b.aggregate_name === "median") host[b.run_name.split("/")[0]] = b.real_time;
  }
  return host;
}

// Adds one round's times, { name: milliseconds }, to the rounds file.
function recordRound(roundsPath, times) {
  fs.appendFileSync(roundsPath, JSON.stringify(times) + "\n");
}

// The rounds of a rounds file, oldest first.
function readRounds(roundsPath) {
  return fs.readFileSync(roundsPath, "utf8").split("\n").filter((line) => line).map((line) => JSON.parse(line));
}

// Over the rounds: the median of a time, and the median of the rounds' ratios of two times.
function medianOf(rounds, name) {
  return middle(rounds.filter((round) => round[name] !== undefined).map((round) => round[name]));
}

function medianRatio(rounds, name, reference) {
  return middle(rounds.filter((round) => round[name] !== undefined && round[reference])
    .map((round) => round[name] / round[reference]));
}

module.exports = { median, hostMedians, recordRound, readRounds, medianOf, medianRatio };
