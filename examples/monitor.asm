; A small ROM monitor for the 68HC11: it sets up the serial port, counts
; real-time interrupts, and echoes what it receives. Its routines and RAM
; variables whose names begin with an underscore are global: tambril turns
; them into an include file for programs that run beside the monitor.

	processor 68hc11

REGS	equ	$1000		; on-chip registers
TFLG2	equ	$25
PACTL	equ	$26
BAUD	equ	$2b
SCCR1	equ	$2c
SCCR2	equ	$2d
SCSR	equ	$2e
SCDR	equ	$2f
TMSK2	equ	$24

RDRF	equ	$20		; SCSR: receive data register full
TDRE	equ	$80		; SCSR: transmit data register empty
RTIF	equ	$40		; TFLG2: real-time interrupt flag

	SEG.U	ram
	ORG	$0040
_ticks	ds.w	1		; real-time interrupts since reset
_rxlen	ds.b	1		; characters in _rxbuf
_rxbuf	ds.b	32		; the line being received
stack	equ	$00ff

	SEG	rom
	ORG	$f800
_reset	lds	#stack
	jsr	_sciinit
	ldd	#0
	std	_ticks
	clr	_rxlen
	ldaa	#RTIF		; real-time interrupt on
	staa	REGS+TMSK2
	cli
	ldx	#banner
	jsr	_puts
echo	jsr	_getc
	jsr	_putc
	bra	echo

; 9600 baud with an 8 MHz crystal, 8 data bits, transmitter and receiver on.
_sciinit
	ldaa	#$30
	staa	REGS+BAUD
	clr	REGS+SCCR1
	ldaa	#$0c
	staa	REGS+SCCR2
	rts

; Sends the character in A.
_putc	pshb
putcw	ldab	REGS+SCSR
	andb	#TDRE
	beq	putcw
	staa	REGS+SCDR
	pulb
	rts

; Waits for a character and returns it in A.
_getc	ldaa	REGS+SCSR
	anda	#RDRF
	beq	_getc
	ldaa	REGS+SCDR
	rts

; Sends the NUL-terminated string at X.
_puts	psha
putsl	ldaa	0,x
	beq	putsd
	jsr	_putc
	inx
	bra	putsl
putsd	pula
	rts

; Waits for D real-time interrupts.
_delay	addd	_ticks
delayw	cpd	_ticks
	bne	delayw
	rts

; Real-time interrupt: counts ticks.
_rtiisr	ldd	_ticks
	addd	#1
	std	_ticks
	ldaa	#RTIF
	staa	REGS+TFLG2
	rti

banner	dc.b	"68HC11 monitor", 13, 10, 0

	ORG	$fff0
	dc.w	_rtiisr		; real-time interrupt
	ORG	$fffe
	dc.w	_reset		; reset
