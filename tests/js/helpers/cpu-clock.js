'use strict';
// The processor time this process has used, in milliseconds: a bound on the
// work a calculation does that other programs loading the machine do not move.
function cpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

module.exports = { cpuMs };
