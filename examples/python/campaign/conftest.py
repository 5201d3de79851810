# The plan's fixtures (bench, dut, eeprom) come from benchkit's plugin.
pytest_plugins = ["benchkit.pytest_plugin"]
