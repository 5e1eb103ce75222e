'use strict';
// The processor time this process has used, in milliseconds: a bound on the
// work a calculation does that other programs loading the machine do not move.
function cpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

// A clock for the calculation's time limits that starts at the present time
// and then moves with this process's processor time: the limits keep
// stopping runaway formulas, but a loaded machine does not trip them, while
// NOW() still reads the present day.
function workClock() {
  const wall = Date.now(), cpu = cpuMs();
  return () => wall + (cpuMs() - cpu);
}

module.exports = { cpuMs, workClock };
