-- No client files are published in the demo: ./run.sh must start the program as built,
-- without an update replacing it.
SELECT 1;
