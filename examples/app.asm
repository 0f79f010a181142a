; An application that runs beside the monitor, from the 68HC11's EEPROM.
; It calls the monitor's routines and uses its variables by name: their
; addresses come from monitor.inc, which tambril writes from the monitor's
; symbol list. The include stands in an uninitialised segment, so that its
; ORG lines only place labels and add no bytes to the application.

	processor 68hc11

	SEG.U	monitor
	include	"monitor.inc"

	SEG	app
	ORG	$b600
main	ldx	#hello
	jsr	_puts
	ldd	#50		; half a second of real-time interrupts
	jsr	_delay
prompt	ldaa	#'>
	jsr	_putc
	clr	_rxlen
readln	jsr	_getc
	cmpa	#13
	beq	gotln
	ldab	_rxlen
	cmpb	#31		; keep room in _rxbuf
	bhs	readln
	ldx	#_rxbuf
	abx
	staa	0,x
	inc	_rxlen
	jsr	_putc
	bra	readln
gotln	ldab	_rxlen
	ldx	#_rxbuf
	abx
	clr	0,x
	ldx	#crlf
	jsr	_puts
	ldx	#_rxbuf
	jsr	_puts
	ldx	#crlf
	jsr	_puts
	ldd	_ticks
	bra	prompt

hello	dc.b	"application started", 13, 10, 0
crlf	dc.b	13, 10, 0
